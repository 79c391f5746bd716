#pragma once
// Opening a web page in the user's browser (the shell's "open" verb on an
// address). Only http and https addresses are opened: an address from a
// server file or a link must not start a program or open a local file.
// Nothing opens until an opener is installed (the GUI installs one); tests
// install their own to see what was asked.
#include <functional>
#include <string>
#include <string_view>

namespace platform::ui {

using UrlOpener = std::function<bool(const std::string& url)>;

// True when `url` is an http or https address with a host and no blanks or
// control characters.
bool IsWebAddress(std::string_view url);
// False when the address is refused, no opener is installed or it failed.
bool OpenUrl(std::string_view url);
// Installs an opener (null: none) and returns the previous one.
UrlOpener SetUrlOpener(UrlOpener opener);

// Opening a file the program itself wrote (a saved report) in the
// program the desktop has for it. False when no opener is installed or it
// failed.
using FileOpener = std::function<bool(const std::string& path)>;
bool OpenFile(const std::string& path);
FileOpener SetFileOpener(FileOpener opener);

}  // namespace platform::ui
