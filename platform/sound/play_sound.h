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

// The file and flags as given to PlaySound.
using Player = std::function<void(const std::string& file, unsigned flags)>;

// False when no player is installed (nothing plays).
bool PlaySound(const std::string& file, unsigned flags);
// Installs a player (null: none) and returns the previous one.
Player SetPlayer(Player player);

}  // namespace platform::sound
