#pragma once
// What the bytes of a damaged "ini.xml" still tell for certain. The file's
// writer puts every element on a line of its own, so the bytes are read
// line by line: a line counts only when it is exactly what the writer
// writes for what it reads as. A user's list belongs to a login only after
// that login's start tag read exactly; it holds the entries read before
// the first line that is not exact. What follows that line up to the end
// of the list may be the same user's or, when the damage took a user
// boundary with it, the next user's: it is named, never restored. The
// reading is one pass over the bytes.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/xml/tag.h"
#include "shell/core/ini_xml.h"

namespace shell {

// One user's element of a damaged file whose start tag read exactly.
struct SalvagedUser {
  std::string owner;
  // Its entries read whole before any damage (`complete`: all of them),
  // and what could not be restored: damaged entries as far as they read,
  // entries read after the damage, the entries a list of an earlier
  // salvage named.
  UserScreenList list;
  // The list reached its closing tag with every line exact.
  bool complete = false;
};

struct SalvagedFile {
  // In file order; a login may come twice (its first element counts).
  std::vector<SalvagedUser> users;
  // Entries read outside any element whose login read exactly: a list
  // whose user's start tag was damaged, as far as its lines read.
  std::vector<StoredScreen> ownerless;
  // Whether the root's end tag was read: a file cut short may have lost
  // users' lists whole.
  bool ended = false;
  // The damaged file's copy an earlier salvage named for lists it may have
  // lost whole (read from its exact "unread" line); empty when none.
  std::string unread;
  // The "Sounds" element when it reads whole on its own (null otherwise).
  std::shared_ptr<XML_Parser::Tag> soundsRoot;
  const XML_Parser::Tag* sounds = nullptr;
};

// Reads a damaged file's bytes (windows-1251, as stored).
SalvagedFile SalvageIniXml(std::string_view bytes);

// One entry line (its windows-1251 bytes) that does not read exactly, as
// far as it goes: the tab's name and the path's text (either may be
// empty); nullopt when the line does not look like a screen entry. For
// naming a screen that cannot be restored, never for restoring one.
std::optional<StoredScreen> ReadDamagedEntry(std::string_view line);

}  // namespace shell
