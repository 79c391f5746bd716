/*
 * Routes sound requests to one installed callback: MessageBeep and Beep turn their arguments into
 * a name and flags and go through PlaySound, which returns false while no player is installed.
 */
#include "platform/sound/play_sound.h"

#include <mutex>
#include <utility>

namespace platform::sound {
namespace {

std::mutex g_lock;
Player g_player;  // under g_lock; called outside it

}  // namespace

bool PlaySound(const std::string& file, unsigned flags) {
  Player player;
  {
    // Only the copy is made under the lock, so a player that itself calls PlaySound or SetPlayer
    // does not deadlock.
    std::lock_guard lock(g_lock);
    player = g_player;
  }
  if (!player) return false;
  player(file, flags);
  return true;
}

bool MessageBeep(unsigned type) {
  const char* alias = "";
  switch (type) {
    case MB_OK: alias = "SystemDefault"; break;
    case MB_ICONERROR: alias = "SystemHand"; break;
    case MB_ICONQUESTION: alias = "SystemQuestion"; break;
    case MB_ICONWARNING: alias = "SystemExclamation"; break;
    case MB_ICONINFORMATION: alias = "SystemAsterisk"; break;
    default: break;
  }
  return PlaySound(alias, SND_ALIAS | SND_ASYNC);
}

bool Beep(unsigned hz, unsigned ms) {
  return PlaySound(std::to_string(hz) + " " + std::to_string(ms), SND_TONE | SND_ASYNC);
}

Player SetPlayer(Player player) {
  std::lock_guard lock(g_lock);
  return std::exchange(g_player, std::move(player));
}

}  // namespace platform::sound
