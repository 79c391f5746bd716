#pragma once
// The program folder as the shell names it: a text with a trailing '/', so
// a file name can be appended directly ("Velmora.ini", "ini.xml").
#include <string>
#include <string_view>

std::string GetAppDir();
// GetAppDir + name + '/', the folder created when missing.
std::string GetAppSubDir(std::string_view name);
std::string GetCacheDir();
std::string GetDbDir();
std::string GetScriptsDir();
std::string GetHistoryDir();
