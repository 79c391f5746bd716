#pragma once
// What the bytes of a damaged "ini.xml" still tell: each user's element
// read on its own, and of one that does not read whole, each screen entry
// as far as its bytes go. The file's writer puts every element on a line
// of its own, so one damaged byte spoils one line: the lines around it
// still read, a screen kept outside the program folder among them.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/xml/tag.h"
#include "shell/core/ini_xml.h"

namespace shell {

// One user's element of a damaged file, in file order.
struct SalvagedUser {
  // The login its start tag names; nullopt when that cannot be read (the
  // element might be anyone's).
  std::optional<std::string> owner;
  // The element when it reads whole on its own (null otherwise); `root`
  // holds it.
  std::shared_ptr<XML_Parser::Tag> root;
  const XML_Parser::Tag* whole = nullptr;
  // Its screen entries in order, as far as they read.
  std::vector<SalvagedScreen> screens;
};

struct SalvagedFile {
  std::vector<SalvagedUser> users;
  // The "Sounds" element when it reads whole on its own (null otherwise).
  std::shared_ptr<XML_Parser::Tag> soundsRoot;
  const XML_Parser::Tag* sounds = nullptr;
};

// Reads a damaged file's bytes (windows-1251, as stored).
SalvagedFile SalvageIniXml(std::string_view bytes);

// One entry line (its windows-1251 bytes, one byte a letter, so a damaged
// byte never takes its neighbour with it) that does not read whole, read
// as far as it goes: the tab's name, whether the path is relative, and the
// path's text (either may be empty); nullopt when the line does not look
// like a screen entry.
std::optional<SalvagedScreen> ReadDamagedEntry(std::string_view line);

}  // namespace shell
