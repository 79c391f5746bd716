#pragma once
// The files of the CACHE folder (each login's table caches, the news and
// system-message stores, the instrument list "ii.xml", the news stories)
// are read within a bound of their kind. What the program writes there
// weighs far less, so a longer file is damage (a broken disk, a copy gone
// wrong, a hole of gigabytes) and is never read: its size is looked at
// before anything is read, so a sparse file of gigabytes costs neither
// memory nor time. It is set aside unread as "<file>.damaged" by its name
// (its bytes are kept, and the next start does not meet it again; the
// program rebuilds these files from the server, so only the two latest
// copies of each stay, platform::files::kMaxCacheCopies) and the
// trader is told once, in a notice that does not hold up the caller. An
// entry that holds no bytes of its own (a FIFO, a device, a link to one) is
// set aside the same way, never opened; a folder stays where it is. The
// caller then goes on as without the file.
//
// The writers keep to the same bounds: a file that would come out longer
// than its reader takes is not put in place (the older file stays), so no
// start refuses a file the program wrote itself.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace XML_Parser {
class Tag;
class Writer;
}  // namespace XML_Parser

namespace cache_files {

// The bounds, from what the files weigh as the program writes them (the
// record sizes are those of the files the tests and the demo dealer make):
// - a table cache holds one reply of the server; a record takes 400 to 800
//   bytes (an order of the orders journal with its texts is the largest),
//   so a busy account's year of orders, some 12 000, is about 9 MB: 64 MiB
//   holds seven such years;
// - a store of news headlines or system messages takes 150 to 300 bytes an
//   entry: fifty a day for ten years is about 30 MB;
// - "ii.xml" takes about 250 bytes an instrument, and a dealing centre
//   lists tens to a few hundred: 16 MiB would hold 60 000;
// - a news story is a few kilobytes of text: 4 MiB.
inline constexpr std::uint64_t kMaxTableCacheBytes = 64u << 20;
inline constexpr std::uint64_t kMaxStoreBytes = 64u << 20;
inline constexpr std::uint64_t kMaxInstrumentsBytes = 16u << 20;
inline constexpr std::uint64_t kMaxStoryBytes = 4u << 20;

// The parsed file (the caller owns it), or null when the file is missing,
// gives no tree, or was set aside. A damaged file that still gives part of
// a tree gives that part, as the parser does; only a file over its bound or
// one that is no regular file is set aside.
// With `tellDamage` (a file without which the program works blind, such
// as the instrument list), a file that gives no tree or part of one is set
// aside too, and the trader told once.
XML_Parser::Tag* ParseCacheFile(const std::filesystem::path& path, std::uint64_t maxBytes, bool tellDamage = false);

// For a cache file the program is about to write without reading it (the
// instrument list on a logged-on start): one over its bound or no regular
// file is set aside and told as a read would, never silently written over.
void SetAsideIfUnreadable(const std::filesystem::path& path, std::uint64_t maxBytes);

// The bytes of a cache file that is no XML (a news story); nullopt when the
// file is missing, cannot be read, or was set aside.
std::optional<std::string> ReadCacheFile(const std::filesystem::path& path, std::uint64_t maxBytes);

// Writes an XML cache file through `write` (given an open writer, it writes
// the document) and puts it in place of the older one only when it came out
// whole and within `maxBytes`. False, with the older file kept and the
// reason logged, otherwise.
bool SaveCacheFile(const std::filesystem::path& path, std::uint64_t maxBytes,
                   const std::function<void(XML_Parser::Writer&)>& write);

}  // namespace cache_files
