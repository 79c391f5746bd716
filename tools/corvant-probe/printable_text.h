#pragma once
// A text that may hold any byte a user could send (crafted chat lines), on
// one printable line: its windows-1251 characters as UTF-8, a control
// character (and the backslash) as \xHH.
#include <string>

namespace probe {

std::string PrintableText(const std::string& utf8);

}  // namespace probe
