#pragma once
// A stored file the program could not read (or the file of a screen the
// trader removed) is set aside beside itself under a name of its own:
// "FILE.damaged", and when that name is taken "FILE.damaged.2",
// "FILE.damaged.3" and so on. A set-aside never replaces an entry: a second
// damage keeps the first copy, and the trader's bytes of each stay until
// the trader removes them; the same bytes met again keep the one copy they
// have. A file the program rebuilds from the server (a cache) keeps a
// bounded series instead (kMaxCacheCopies).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::files {

inline constexpr std::string_view kDamagedSuffix = ".damaged";
// Names tried before a set-aside gives up: a folder that holds this many
// copies of one file is no longer looked after by anyone.
inline constexpr int kMaxSetAsideCopies = 1000;
// Copies kept of a file the program rebuilds from the server (a cache):
// only the latest damages are worth their room, so the oldest copy makes
// way for a new one.
inline constexpr int kMaxCacheCopies = 2;
// SetAsideResult::errorNumber when every name of the series is taken.
inline constexpr int kSeriesFull = -1;

// The n-th name (from 1) of the copies of `file`: FILE<suffix>, then
// FILE<suffix>.n.
std::filesystem::path SetAsideName(const std::filesystem::path& file, std::string_view suffix, int n);

struct SetAsideResult {
  std::filesystem::path kept;  // where the entry or its copy is; empty when nothing could be kept
  std::string error;           // why not, for a log line
  int errorNumber = 0;         // why not: the system's error number, or kSeriesFull
  bool reused = false;         // an earlier copy held these bytes already: it is named, nothing was written
  explicit operator bool() const { return !kept.empty(); }
};

// Moves the entry `file` to the first free name of its series. The rename
// moves the entry itself (a FIFO, a device node, a link), never opens it
// nor touches what a link names; a folder is moved as well, so callers
// that must leave one in place look first.
// A regular file whose bytes a copy of the series already holds is removed
// instead, and that copy named (`reused`): the same damage met at every
// start leaves one copy, not one a start.
// With `max_copies` below kMaxSetAsideCopies the series is bounded: when
// its names are all taken, the oldest copy (the first name) is removed and
// the others move down one name, so the newest is always the last; copies
// past the bound (from before the series had one) are removed as well, and
// a gap in the numbers closes.
SetAsideResult MoveAside(const std::filesystem::path& file, std::string_view suffix = kDamagedSuffix,
                         int max_copies = kMaxSetAsideCopies);

// The name a new copy of `file` takes in a series of at most `max_copies`,
// made free as MoveAside makes it; empty, with the reason, when none can be.
SetAsideResult FreeSetAsideName(const std::filesystem::path& file, std::string_view suffix, int max_copies);

// The copies of a series in the folder: how many and what they take.
struct SetAsideCopies {
  int count = 0;
  std::uint64_t bytes = 0;
};
SetAsideCopies CountSetAside(const std::filesystem::path& file, std::string_view suffix = kDamagedSuffix);

// Copies a regular file of at most `max_bytes` to the first free name of
// its series, with the file's permission bits. When a copy of the series
// already holds the same bytes (the same damage met at every start) that
// copy is named and nothing is written.
SetAsideResult CopyAside(const std::filesystem::path& file, std::uint64_t max_bytes,
                         std::string_view suffix = kDamagedSuffix);

}  // namespace platform::files
