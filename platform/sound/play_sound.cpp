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
    std::lock_guard lock(g_lock);
    player = g_player;
  }
  if (!player) return false;
  player(file, flags);
  return true;
}

Player SetPlayer(Player player) {
  std::lock_guard lock(g_lock);
  return std::exchange(g_player, std::move(player));
}

}  // namespace platform::sound
