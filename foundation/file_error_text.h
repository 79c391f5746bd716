#pragma once
// Why a file could not be written or read, in the user's words: the
// system's reason for an error number, in Russian for those a trader's
// saves meet (a full disk, a quota, a folder without the right to write),
// else the system's own text.
#include <string>

std::string FileErrorText(int error);

// Why a copy of a damaged file could not be kept (error is a
// platform::files::SetAsideResult::errorNumber), in the same words.
std::string SetAsideFailureText(int error);

// What the copies of a file set aside take ("3 копии, вместе 12,5 МБ"),
// for a notice that names the newest; empty for fewer than two.
std::string SetAsideCopiesText(int count, unsigned long long bytes);
