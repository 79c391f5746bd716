#pragma once
// Set-up of the external feed program that reads the exported quotes: its
// App Paths entry (in our registry store) names the program folder, and its
// two ini files, "winros.ini" and "reader.ini", go to the Windows folder it
// reads them from. The external program itself is not ours.
#include <filesystem>
#include <string>

namespace quote_export {

inline constexpr const char* kAppPathsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WinSig.EXE";

// CORVANT_WINDOWS_DIR when set, else $WINEPREFIX/drive_c/windows when
// WINEPREFIX is set, else "WINDOWS" in the program folder.
std::filesystem::path WindowsFolder();

// The feed's user name and password in "winros.ini": the setting "feed
// login" of [export] in "Velmora.ini", "Rerud" when it is not set.
std::string FeedLogin();

// The files' texts (UTF-8, CR LF line ends).
std::string WinrosIni(const std::string& startPath, const std::string& login);
std::string ReaderIni();

// Writes the App Paths entry and both files (windows-1251, mode 0600, each
// replaced whole). False when any of them could not be written; what could
// be written stays written.
bool SetUpExternalProgram(std::string* error = nullptr);

}  // namespace quote_export
