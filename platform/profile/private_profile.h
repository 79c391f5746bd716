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
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::profile {

class PrivateProfile {
 public:
  // `owner_only`: the file holds a secret and is kept at mode 0600.
  explicit PrivateProfile(std::filesystem::path file, bool owner_only = false)
      : m_file(std::move(file)), m_ownerOnly(owner_only) {}

  // The value, or `fallback` when the section or key is missing.
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view fallback = {}) const;
  // The value as a number the way the platform reads it (blanks, a sign,
  // decimal or 0x hexadecimal digits, up to the first other character; no
  // digits give 0), or `fallback` when the key is missing.
  int GetInt(std::string_view section, std::string_view key, int fallback) const;

  // Sets a key; nullopt removes it. False when the file cannot be written.
  bool WriteString(std::string_view section, std::string_view key,
                   std::optional<std::string_view> value);
  bool WriteInt(std::string_view section, std::string_view key, int value);
  // Removes a section and all its lines.
  bool DeleteSection(std::string_view section);

  const std::filesystem::path& File() const { return m_file; }

 private:
  std::filesystem::path m_file;
  bool m_ownerOnly;
};

// The platform's reading of a profile number (see GetInt).
int ParseProfileInt(std::string_view text);

}  // namespace platform::profile
