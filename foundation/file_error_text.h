#pragma once
// Why a file could not be written or read, in the user's words: the
// system's reason for an error number, in Russian for those a trader's
// saves meet (a full disk, a quota, a folder without the right to write),
// else the system's own text.
#include <string>

std::string FileErrorText(int error);
