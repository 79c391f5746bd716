#pragma once
// Private profile (.ini) files with the Windows read and write rules, so a
// file written by the old program reads the same and one written here reads
// the same there:
// - section and key names compare without regard to case; the first match
//   counts; blanks around names and values are ignored, and a value in a
//   pair of single or double quotes loses them;
// - a write replaces the key's line, or adds the key after the section's
//   last line, or adds the section at the end; every other line (comments,
//   keys and sections of other programs, lines of no known form) is kept;
// - the file is windows-1251 on disk with CR LF line ends, and is replaced
//   whole through a temporary file, so a failed write keeps the old file.
// Every call reads the file anew, as the platform does: another program may
// have changed it in between.
//
// Two rules differ from the platform's:
// - a line that the platform reads as nothing (no '[' at its start, no '=')
//   but ends in a section header, such as "?[system]" after a stray byte at
//   the file's start, is that header, so the keys under it keep their
//   section and a write finds it instead of adding the section a second
//   time;
// - of several sections of one name (such a line before the real header,
//   say), a key is read from the first that holds it and written there; a
//   key none holds is added to the first of them that holds any key, so an
//   empty header of junk never takes the values of the section that has
//   them, nor defaults written under it.
//
// Only a regular file of at most kMaxProfileBytes is read: a FIFO or a link
// to a device reads as unreadable without being opened; a write that would
// make the file longer is refused and the old file kept.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::profile {

// The longest profile file read: the program's own weigh a few hundred
// bytes, and one kept by hand stays far below; a longer one is damage.
inline constexpr std::uint64_t kMaxProfileBytes = 4u << 20;

// Why a write of a profile failed.
enum class WriteFailure {
  None,
  Unreadable,  // the file is there but could not be read: its lines would be lost
  TooLarge,    // the file would pass kMaxProfileBytes, which its reader refuses
  Failed,      // the system refused the write (a full disk, no right to write)
};

class PrivateProfile {
 public:
  // `owner_only`: the file holds a secret and is kept at mode 0600.
  explicit PrivateProfile(std::filesystem::path file, bool owner_only = false)
      : m_file(std::move(file)), m_ownerOnly(owner_only) {}
  // Reads come from `text` (the file's bytes as they should read, such as
  // ProfileRepair::readable) instead of the file; writes still go to the
  // file, read anew.
  PrivateProfile(std::filesystem::path file, bool owner_only, std::string text)
      : m_file(std::move(file)), m_ownerOnly(owner_only), m_text(std::move(text)) {}

  // The value, or `fallback` when the section or key is missing.
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view fallback = {}) const;
  // The value as a number the way the platform reads it (blanks, a sign,
  // decimal or 0x hexadecimal digits, up to the first other character; no
  // digits give 0), or `fallback` when the key is missing.
  int GetInt(std::string_view section, std::string_view key, int fallback) const;

  // Sets a key; nullopt removes it. False when the file cannot be written
  // (the old file is kept; LastFailure says why).
  bool WriteString(std::string_view section, std::string_view key,
                   std::optional<std::string_view> value);
  bool WriteInt(std::string_view section, std::string_view key, int value);
  // Removes every section of that name and all their lines.
  bool DeleteSection(std::string_view section);

  // Why the last write failed (None after one that did not), and in words
  // for a log line ("the file would be N bytes, over the ...").
  WriteFailure LastFailure() const { return m_failure; }
  const std::string& LastFailureText() const { return m_failureText; }
  // The system's error number of a Failed write (0 otherwise).
  int LastFailureError() const { return m_failureError; }

  const std::filesystem::path& File() const { return m_file; }

 private:
  std::optional<std::vector<std::string>> ReadForWriting();
  std::vector<std::string> ReadLines() const;  // for reading: m_text or the file

  std::filesystem::path m_file;
  bool m_ownerOnly;
  std::optional<std::string> m_text;  // what reads see instead of the file
  WriteFailure m_failure = WriteFailure::None;
  std::string m_failureText;
  int m_failureError = 0;
};

// The platform's reading of a profile number (see GetInt).
int ParseProfileInt(std::string_view text);

// What RepairProfile found in a profile file and did with it.
struct ProfileRepair {
  // NotAFile: a FIFO, a device, a socket or a link to one; TooLong: a file
  // longer than kMaxProfileBytes. Both are set aside unread.
  enum class Found { Fine, Missing, Empty, Unreadable, Damaged, NotAFile, TooLong };
  Found found = Found::Fine;
  std::filesystem::path kept;  // set aside: the file as it was; empty when it could not be set aside
  bool rewritten = false;      // Damaged: the file holds what could be read of it
  std::string error;           // why it could not be read, set aside or written again, for a log line
  int errorNumber = 0;         // why it could not be set aside or written again (SetAsideResult::errorNumber)
  // Damaged and left in place (its cleaned copy could not be written, or it
  // could not be set aside): the lines worth reading, as the file's bytes,
  // for the readers of this run (PrivateProfile's `text`).
  std::string readable;
};

// Looks at a profile file before the program reads it. One that is no text
// (a NUL or another control byte, a byte windows-1251 has no letter for)
// was damaged by something else than an editor: its keys may have been
// swallowed by the damage, and a later write would keep the damage above
// them. It is set aside as "<file>.damaged" (the next free name of that
// series when an earlier copy is there) and written again with its
// lines that are whole and of a known form (sections, keys, comments,
// blanks), a section header the damage ran into included. The cleaned
// file is written before the damaged one moves: when it cannot be written
// (a full disk) or the file cannot be set aside, the trader's file stays
// where it is, as it is, and `readable` holds the lines worth reading. An entry that is no file (a FIFO, a
// device, a link to one) or a file too long to be a profile is renamed so
// by its name, never opened: the rename moves the entry
// itself, so neither a writer on the FIFO nor the device a link names is
// touched, and the next write makes a file there again. A folder is left
// where it is (Unreadable). `owner_only`: both files are 0600.
ProfileRepair RepairProfile(const std::filesystem::path& file, bool owner_only);

}  // namespace platform::profile
