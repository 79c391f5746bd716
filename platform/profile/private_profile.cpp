#include "platform/profile/private_profile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"
#include "platform/files/set_aside.h"
#include "platform/text/text.h"

namespace platform::profile {
namespace {

using Lines = std::vector<std::string>;  // UTF-8, without line ends

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view s) {
  auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  auto last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
  return platform::text::UpperCase(Trim(a)) == platform::text::UpperCase(Trim(b));
}

// The lines of a profile's bytes.
Lines SplitLines(const std::string& bytes) {
  Lines lines;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    auto end = bytes.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(platform::text::FromCp1251(std::string_view(bytes).substr(pos, end - pos)));
    pos = end;
    if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
  }
  return lines;
}

// nullopt when the file is there but cannot be read: writing then would
// throw away lines that are not ours.
std::optional<Lines> Read(const std::filesystem::path& file) {
  const auto read = platform::files::ReadRegularFile(file, kMaxProfileBytes);
  if (read.status == platform::files::FileRead::Status::Failed) return std::nullopt;
  return SplitLines(read.bytes);
}

// The section name of a "[name]" line, or of a line the platform reads as
// nothing that ends in "[name]" (see the header).
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = Trim(line);
  if (line.empty()) return std::nullopt;
  if (line.front() == '[') {
    auto close = line.find(']');
    return Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  // A key's value may end in brackets ("password=[x]"), and a comment may
  // name a section: both stay what they are.
  if (line.back() != ']' || line.front() == ';' || line.front() == '#' || line.find('=') != std::string_view::npos)
    return std::nullopt;
  const auto open = line.rfind('[');
  if (open == std::string_view::npos) return std::nullopt;
  const std::string_view name = Trim(line.substr(open + 1, line.size() - open - 2));
  if (name.empty() || name.find(']') != std::string_view::npos) return std::nullopt;
  return name;
}

// The key of a "key=value" line.
std::optional<std::string_view> KeyOf(std::string_view line) {
  auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(0, eq));
}

// Lines [begin, end) of a section; begin is its header.
struct Range {
  std::size_t begin, end;
};
// Every section of that name, in the file's order.
std::vector<Range> FindSections(const Lines& lines, std::string_view section) {
  std::vector<Range> found;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto name = SectionOf(lines[i]);
    if (!name || !SameName(*name, section)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && !SectionOf(lines[end])) ++end;
    found.push_back(Range{i, end});
  }
  return found;
}

bool IsComment(std::string_view line) {
  line = Trim(line);
  return !line.empty() && (line.front() == ';' || line.front() == '#');
}

std::optional<std::size_t> FindKey(const Lines& lines, Range r, std::string_view key) {
  for (std::size_t i = r.begin + 1; i < r.end; ++i)
    if (auto k = KeyOf(lines[i]); k && SameName(*k, key)) return i;
  return std::nullopt;
}

bool HoldsAKey(const Lines& lines, Range r) {
  for (std::size_t i = r.begin + 1; i < r.end; ++i)
    if (auto k = KeyOf(lines[i]); k && !k->empty() && !IsComment(lines[i])) return true;
  return false;
}

// The line of a key: in the first section of that name that holds it (see
// the header).
std::optional<std::size_t> FindKeyLine(const Lines& lines, std::string_view section, std::string_view key) {
  for (const Range& r : FindSections(lines, section))
    if (auto i = FindKey(lines, r, key)) return i;
  return std::nullopt;
}

// Where a key that no section of the name holds goes: the first section of
// that name that holds any key, else the first of that name.
std::optional<Range> SectionForNewKey(const Lines& lines, std::string_view section) {
  const std::vector<Range> sections = FindSections(lines, section);
  for (const Range& r : sections)
    if (HoldsAKey(lines, r)) return r;
  if (sections.empty()) return std::nullopt;
  return sections.front();
}

std::optional<std::string> Lookup(const Lines& lines, std::string_view section, std::string_view key) {
  auto i = FindKeyLine(lines, section, key);
  if (!i) return std::nullopt;
  std::string_view value = Trim(std::string_view(lines[*i]).substr(lines[*i].find('=') + 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

}  // namespace

int ParseProfileInt(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  unsigned base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  unsigned value = 0;  // wraps like the platform's unsigned result
  for (char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else break;
    if (digit >= base) break;
    value = value * base + digit;
  }
  return static_cast<int>(negative ? 0u - value : value);
}

std::string PrivateProfile::GetString(std::string_view section, std::string_view key,
                                      std::string_view fallback) const {
  auto value = Lookup(ReadLines(), section, key);
  return value ? *value : std::string(fallback);
}

int PrivateProfile::GetInt(std::string_view section, std::string_view key, int fallback) const {
  auto value = Lookup(ReadLines(), section, key);
  return value ? ParseProfileInt(*value) : fallback;
}

std::vector<std::string> PrivateProfile::ReadLines() const {
  if (m_text) return SplitLines(*m_text);
  return Read(m_file).value_or(Lines{});
}

namespace {

bool Save(const std::filesystem::path& file, const Lines& lines, bool owner_only, WriteFailure& failure,
          std::string& failureText, int& failureError) {
  std::string bytes;
  for (const auto& line : lines) {
    bytes += platform::text::ToCp1251(line);
    bytes += "\r\n";
  }
  // The reader takes no longer file: one written so would lose every
  // setting at the next start.
  if (bytes.size() > kMaxProfileBytes) {
    failure = WriteFailure::TooLarge;
    failureText = "the file would be " + std::to_string(bytes.size()) + " bytes, over the " +
                  std::to_string(kMaxProfileBytes) + " a settings file may have";
    return false;
  }
  // A file that already holds these bytes (with the private mode where one
  // is asked for) is left as it is: the settings written at every logon
  // mostly do not change, and each replacement waits for the disk.
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (!owner_only || (info.st_mode & 077) == 0) &&
      static_cast<std::size_t>(info.st_size) == bytes.size()) {
    const auto current = platform::files::ReadRegularFile(file, bytes.size());
    if (current.status == platform::files::FileRead::Status::Read && current.bytes == bytes) return true;
  }
  platform::files::AtomicFile out;
  if (out.Open(file, owner_only ? 0600 : -1) && out.Write(bytes) && out.Commit()) return true;
  failure = WriteFailure::Failed;
  failureError = out.Error() ? out.Error() : EIO;
  failureText = std::strerror(failureError);
  return false;
}

}  // namespace

std::optional<std::vector<std::string>> PrivateProfile::ReadForWriting() {
  m_failure = WriteFailure::None;
  m_failureText.clear();
  m_failureError = 0;
  auto read = Read(m_file);
  if (!read) {
    m_failure = WriteFailure::Unreadable;
    m_failureText = "the file is there but cannot be read";
  }
  return read;
}

bool PrivateProfile::WriteString(std::string_view section, std::string_view key,
                                 std::optional<std::string_view> value) {
  auto read = ReadForWriting();
  if (!read) return false;
  Lines& lines = *read;
  const std::string line = value ? std::string(Trim(key)) + "=" + std::string(*value) : std::string();
  if (auto i = FindKeyLine(lines, section, key)) {
    if (value)
      lines[*i] = line;
    else
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*i));
    return Save(m_file, lines, m_ownerOnly, m_failure, m_failureText, m_failureError);
  }
  if (!value) return true;
  auto r = SectionForNewKey(lines, section);
  if (!r) {
    lines.push_back("[" + std::string(Trim(section)) + "]");
    lines.push_back(line);
    return Save(m_file, lines, m_ownerOnly, m_failure, m_failureText, m_failureError);
  }
  // After the section's last line that is not blank, so the blank line
  // that separates it from the next section stays where it is.
  std::size_t at = r->end;
  while (at > r->begin + 1 && Trim(lines[at - 1]).empty()) --at;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
  return Save(m_file, lines, m_ownerOnly, m_failure, m_failureText, m_failureError);
}

namespace {

// Bytes that no text file of the program holds: control characters other
// than the tab and the line ends, and the one byte windows-1251 leaves
// undefined.
bool NoTextByte(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F || c == 0x98; }

// A whole line of a profile: a section, a key with a name, a comment or
// nothing.
bool OfKnownForm(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return true;
  if (trimmed.front() == '[') return trimmed.size() > 2 && trimmed.back() == ']' && trimmed.find('[', 1) == std::string_view::npos;
  const auto key = KeyOf(trimmed);
  return key && !key->empty();
}

// The lines of a damaged file worth keeping, with CR LF after each. A line
// the damage ran into keeps the section header it ends with, if any: the
// keys under it belong to that section.
std::string ReadableLines(const std::string& bytes) {
  std::string out;
  bool inSection = false;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    auto end = bytes.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line = std::string_view(bytes).substr(pos, end - pos);
    pos = end;
    if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    const auto bad = std::find_if(line.rbegin(), line.rend(), [](char c) { return NoTextByte(static_cast<unsigned char>(c)); });
    if (bad != line.rend()) {
      line = line.substr(static_cast<std::size_t>(line.rend() - bad));
      const auto open = line.rfind('[');
      if (open == std::string_view::npos) continue;
      line = line.substr(open);
    } else if (const std::string_view trimmed = Trim(line);
               !trimmed.empty() && trimmed.front() != '[' && SectionOf(line)) {
      line = trimmed.substr(trimmed.rfind('['));  // printable junk before a header
    }
    if (!OfKnownForm(line)) continue;
    // Keys before the first section are read by nobody.
    inSection = inSection || SectionOf(line).has_value();
    if (!inSection && KeyOf(line) && Trim(line).front() != ';' && Trim(line).front() != '#') continue;
    out.append(line);
    out += "\r\n";
  }
  return out;
}

}  // namespace

namespace {

// Moves the file aside as "<file>.damaged", or the next free name of that
// series (made private with `owner_only`); false, with the reason in
// `repair`, when it cannot.
bool SetAside(const std::filesystem::path& file, bool owner_only, ProfileRepair& repair) {
  const platform::files::SetAsideResult moved = platform::files::MoveAside(file);
  if (!moved) {
    repair.error = moved.error;
    repair.errorNumber = moved.errorNumber;
    return false;
  }
  const std::filesystem::path& kept = moved.kept;
  std::error_code ec;
  repair.kept = kept;
  // Only a file of its own is made private: the mode of what a link names
  // is none of the program's business.
  if (owner_only && std::filesystem::is_regular_file(std::filesystem::symlink_status(kept, ec)))
    std::filesystem::permissions(kept, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
  return true;
}

}  // namespace

ProfileRepair RepairProfile(const std::filesystem::path& file, bool owner_only) {
  using platform::files::FileRead;
  ProfileRepair repair;
  const auto read = platform::files::ReadRegularFile(file, kMaxProfileBytes);
  switch (read.status) {
    case FileRead::Status::Missing:
      repair.found = ProfileRepair::Found::Missing;
      return repair;
    case FileRead::Status::Failed:
      repair.error = read.reason;
      switch (read.failure) {
        case FileRead::Failure::Error:
          repair.found = ProfileRepair::Found::Unreadable;
          return repair;
        case FileRead::Failure::NotAFile:
          repair.found = ProfileRepair::Found::NotAFile;
          break;
        case FileRead::Failure::TooLong:
          repair.found = ProfileRepair::Found::TooLong;
          break;
      }
      if (SetAside(file, owner_only, repair)) repair.error.clear();
      return repair;
    case FileRead::Status::Read:
      break;
  }
  if (read.bytes.empty()) {
    repair.found = ProfileRepair::Found::Empty;
    return repair;
  }
  if (std::none_of(read.bytes.begin(), read.bytes.end(), [](char c) { return NoTextByte(static_cast<unsigned char>(c)); }))
    return repair;
  repair.found = ProfileRepair::Found::Damaged;
  repair.readable = ReadableLines(read.bytes);
  // The cleaned file is written before the damaged one moves: a set-aside
  // that the write could not follow (a full disk) would leave no file at
  // all, and the next start would go to the default servers.
  platform::files::AtomicFile cleaned;
  if (!(cleaned.Open(file, owner_only ? 0600 : -1) && cleaned.Write(repair.readable))) {
    repair.errorNumber = cleaned.Error() ? cleaned.Error() : EIO;
    repair.error = std::string("the file could not be written again: ") + std::strerror(repair.errorNumber);
    return repair;
  }
  if (!SetAside(file, owner_only, repair)) return repair;
  if (cleaned.Commit()) {
    repair.rewritten = true;
    repair.readable.clear();
    return repair;
  }
  // The trader's file goes back to its place, unless something took it.
  repair.errorNumber = cleaned.Error() ? cleaned.Error() : EIO;
  repair.error = std::string("the file could not be written again: ") + std::strerror(repair.errorNumber);
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
    std::filesystem::rename(repair.kept, file, ec);
    if (!ec) repair.kept.clear();
  }
  return repair;
}

bool PrivateProfile::WriteInt(std::string_view section, std::string_view key, int value) {
  return WriteString(section, key, std::to_string(value));
}

bool PrivateProfile::DeleteSection(std::string_view section) {
  auto read = ReadForWriting();
  if (!read) return false;
  Lines& lines = *read;
  // Every section of the name: a key of a later one would be read instead.
  const std::vector<Range> sections = FindSections(lines, section);
  if (sections.empty()) return true;
  for (auto r = sections.rbegin(); r != sections.rend(); ++r)
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(r->begin),
                lines.begin() + static_cast<std::ptrdiff_t>(r->end));
  return Save(m_file, lines, m_ownerOnly, m_failure, m_failureText, m_failureError);
}

}  // namespace platform::profile
