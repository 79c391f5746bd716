#pragma once
// PlaySound: a sound file played by the desktop's player. The sound files
// are named as the program names them, relative to the program folder with
// Windows separators ("sound\news.wav"). Nothing plays until a player is
// installed (the GUI installs one); tests install their own to see what
// was asked.
#include <functional>
#include <string>

namespace platform::sound {

inline constexpr unsigned SND_ASYNC = 0x0001;        // return at once
inline constexpr unsigned SND_FILENAME = 0x20000;    // the name is a file
inline constexpr unsigned SND_ALIAS = 0x10000;       // the name is a system sound ("SystemHand", ...)
// Our own: the name is a tone, "HZ MS" (Beep has no file or alias).
inline constexpr unsigned SND_TONE = 0x40000000;

// Kinds of MessageBeep: the sound of a message box of that icon.
inline constexpr unsigned MB_OK = 0x00;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_SIMPLEBEEP = 0xFFFFFFFF;

// The file and flags as given to PlaySound.
using Player = std::function<void(const std::string& file, unsigned flags)>;

// False when no player is installed (nothing plays).
bool PlaySound(const std::string& file, unsigned flags);
// The system sound of a message box kind, played as its alias with
// SND_ALIAS | SND_ASYNC ("" for the simple beep); false without a player.
bool MessageBeep(unsigned type);
// Beep: a tone of `hz` for `ms`, played as "HZ MS" with SND_TONE | SND_ASYNC;
// false without a player.
bool Beep(unsigned hz, unsigned ms);
// Installs a player (null: none) and returns the previous one.
Player SetPlayer(Player player);

}  // namespace platform::sound
