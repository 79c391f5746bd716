#pragma once
// Where a screen without a file of its own is saved, and the names of new
// screens. Default paths carry the login (several users share the program
// folder) and never take the file of another screen or an existing file:
// a screen made today must not overwrite the layout of one made in an
// earlier run.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace shell {

// Whether another screen already uses a path.
using ScreenPathTaken = std::function<bool(const std::string& path)>;

// A screen name as one file name: no folder parts ("../x" gives "_x"),
// none of the characters file systems refuse, no leading or trailing dots
// or blanks, at most 100 bytes; "Screen" when nothing is left.
std::string SafeScreenFileStem(std::string_view name);

// folder (ending in '/') + login + "_" + the safe name + ".scr"; when that
// file exists or another screen uses it, the name gets "_2", "_3", ... until
// it is free.
std::string DefaultScreenPath(const std::string& folder, const std::string& login, std::string_view name,
                              const ScreenPathTaken& taken);

// The counter shared by every screen that numbers unnamed screens.
int& UnnamedScreenCounter();

// "New%d" with the shared counter, raised while the default path of that
// name is not free; the counter then moves past the number used.
std::string NextUnnamedScreenName(const std::string& folder, const std::string& login, const ScreenPathTaken& taken);

// Writes each built-in welcome screen into the folder unless a file of its
// name is there already. False when one could not be written: the log and,
// once a run for the folder, a box name the files and the reason (a user
// without a list gets them from the program's own bytes meanwhile).
bool InstallWelcomeScreens(const std::string& folder);

// The longest screen file read: the built-in layouts weigh a kilobyte or
// two and one with a chart a few kilobytes, so even dozens of charts with
// their drawn objects stay far below; a longer file is damage and is set
// aside unread.
inline constexpr std::uintmax_t kMaxScreenFileBytes = 64u << 20;

// Copies a screen file that could not be read whole to "<file>.damaged",
// or the next free name of that series when an earlier copy holds other
// bytes (one that holds these bytes is kept as the copy: the same damage
// met at every start makes one copy), so that a later save of its screen
// loses nothing; an entry that is no regular file (a FIFO, a device, a link
// to one) or a file longer than kMaxScreenFileBytes is renamed so instead,
// unread. False, with the reason (a SetAsideResult::errorNumber), when
// nothing could be kept.
bool KeepDamagedScreenFile(const std::string& path, std::string& kept, int& error);

// The name the Screen tag at the head of a file gives, for a file whose
// tree could not be read; empty when the head holds none.
std::string ScreenNameFromHead(const std::string& path);

}  // namespace shell
