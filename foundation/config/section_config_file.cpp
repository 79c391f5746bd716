#include "foundation/config/section_config_file.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "foundation/log.h"
#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"
#include "platform/text/text.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsWhite(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsWhite(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view SkipBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

std::string Upper(std::string_view s) { return platform::text::UpperCase(s); }

}  // namespace

// Reads the file's text line by line. A line ends at CR, LF or CR LF, so a
// file written with any of them loads alike; blanks around a line and empty
// lines are dropped.
class SectionConfigFile::Parser {
 public:
  Parser(std::string_view text, const std::string& file_name) : m_rest(text), m_fileName(file_name) {}

  // Nesting is followed with a stack of open sections rather than by
  // recursion, so a hostile file cannot exhaust the call stack.
  // Lines the format does not know (text outside every section, a closing
  // line with nothing open, an entry line without '=') are kept as they
  // stand, where they stood, and the reading goes on: the next save writes
  // them back rather than losing them, or what follows them.
  void Parse(std::vector<Section>& sections, std::vector<std::string>& trailing) {
    std::vector<std::size_t> open;
    std::vector<std::string> outside;  // top-level lines before the next section
    std::string_view line;
    while (ReadLine(line)) {
      if (line.front() == '[') {
        if (line.size() > 1 && line[1] == '\\') {
          if (open.empty())
            outside.emplace_back(line);
          else
            open.pop_back();
          continue;
        }
        Section section;
        section.name = Upper(TrimLeft(TrimRight(line.size() >= 2 ? line.substr(1, line.size() - 2) : "")));
        if (!open.empty()) section.parent = sections[open.back()].name;
        if (open.empty()) section.linesBefore = std::exchange(outside, {});
        sections.push_back(std::move(section));
        open.push_back(sections.size() - 1);
        continue;
      }
      if (open.empty()) {
        outside.emplace_back(line);
        continue;
      }
      AddEntry(sections[open.back()], line);
    }
    trailing = std::move(outside);
  }

 private:
  bool ReadLine(std::string_view& line) {
    while (!m_rest.empty()) {
      m_rest = SkipBlanks(m_rest);
      const std::size_t end = std::min(m_rest.find_first_of("\r\n"), m_rest.size());
      line = m_rest.substr(0, end);
      while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
      m_rest.remove_prefix(end);
      while (!m_rest.empty() && (m_rest.front() == '\r' || m_rest.front() == '\n')) m_rest.remove_prefix(1);
      if (!line.empty()) return true;
    }
    return false;
  }

  void AddEntry(Section& section, std::string_view line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      // Not an entry of the format: kept as it stands, never taken for a
      // key that was not written.
      Log("SectionConfigFile: " + m_fileName + ": line without '=' in section [" + section.name +
          "] kept as it stands: " + std::string(line));
      section.entries.push_back({std::string(), std::string(line), true});
      return;
    }
    section.entries.push_back(
        {Upper(TrimRight(line.substr(0, eq))), std::string(SkipBlanks(line.substr(eq + 1))), false});
  }

  std::string_view m_rest;
  const std::string& m_fileName;
};

SectionConfigFile::SectionConfigFile(std::string file_name) : m_fileName(std::move(file_name)) {}

SectionConfigFile::~SectionConfigFile() = default;

bool SectionConfigFile::Load() {
  // Only a regular file within the bound is read: a FIFO is never waited
  // on, a device never opened, and a file of gigabytes never read whole.
  const platform::files::FileRead read = platform::files::ReadRegularFile(m_fileName, kMaxFileBytes);
  if (read.status != platform::files::FileRead::Status::Read) {
    if (read.status == platform::files::FileRead::Status::Failed)
      Log("Configuration file " + m_fileName + " not read: " + read.reason);
    return false;
  }
  const std::string text = platform::text::FromCp1251(read.bytes);
  std::vector<Section> sections;
  std::vector<std::string> trailing;
  Parser(text, m_fileName).Parse(sections, trailing);
  m_sections = std::move(sections);
  m_trailingLines = std::move(trailing);
  return true;
}

bool SectionConfigFile::Save() const {
  return platform::files::ReplaceFileContents(m_fileName, platform::text::ToCp1251(Serialize()));
}

int SectionConfigFile::GetSection(int parent, const std::string& name) {
  if (parent >= static_cast<int>(m_sections.size())) return -1;
  if (HasLineBreak(name) || (!name.empty() && name.front() == '\\')) return -1;
  const std::string upper = Upper(name);
  const std::string parent_name = parent < 0 ? std::string() : m_sections[parent].name;
  for (std::size_t i = 0; i < m_sections.size(); ++i)
    if (m_sections[i].name == upper && m_sections[i].parent == parent_name) return static_cast<int>(i);
  m_sections.push_back({upper, parent_name, {}, {}});
  return static_cast<int>(m_sections.size() - 1);
}

std::string SectionConfigFile::GetValue(int section, const std::string& key,
                                        const std::string& default_value) const {
  if (section < 0 || section >= static_cast<int>(m_sections.size())) return default_value;
  const std::string upper = Upper(key);
  for (const Entry& e : m_sections[section].entries)
    if (!e.verbatim && e.key == upper) return e.value;
  return default_value;
}

bool SectionConfigFile::SetValue(int section, const std::string& key, const std::string& value) {
  if (section < 0 || section >= static_cast<int>(m_sections.size())) return false;
  if (HasLineBreak(key) || HasLineBreak(value) || key.find('=') != std::string::npos ||
      SkipBlanks(key).starts_with('['))
    return false;
  const std::string upper = Upper(key);
  for (Entry& e : m_sections[section].entries) {
    if (!e.verbatim && e.key == upper) {
      e.value = value;
      return true;
    }
  }
  m_sections[section].entries.push_back({upper, value, false});
  return true;
}

std::string SectionConfigFile::Serialize() const {
  ChildMap children;
  for (std::size_t i = 0; i < m_sections.size(); ++i)
    if (!m_sections[i].parent.empty()) children[m_sections[i].parent].push_back(i);
  std::string out;
  std::vector<bool> written(m_sections.size(), false);
  for (std::size_t i = 0; i < m_sections.size(); ++i) {
    if (m_sections[i].parent.empty() && !written[i]) {
      written[i] = true;
      for (const std::string& line : m_sections[i].linesBefore) out.append(line).append(kLineEnd);
      WriteSection(i, children, written, out);
    }
  }
  for (const std::string& line : m_trailingLines) out.append(line).append(kLineEnd);
  return out;
}

// Writes a section, its entries and, nested, every section whose parent name
// is its name. Each section is written once, under the first section of its
// parent's name that is reached: so a section nested in one of the same name
// ends, and a tree of any depth is walked without recursion.
void SectionConfigFile::WriteSection(std::size_t index, const ChildMap& children, std::vector<bool>& written,
                                     std::string& out) const {
  static const std::vector<std::size_t> kNone;

  struct Frame {
    std::size_t index;
    const std::vector<std::size_t>* children;
    std::size_t next = 0;
  };
  auto open = [&](std::size_t i) -> Frame {
    const Section& s = m_sections[i];
    out.append(kLineEnd).append("[").append(s.name).append("]").append(kLineEnd);
    for (const Entry& e : s.entries) {
      if (!e.verbatim) out.append(e.key).append("=");
      out.append(e.value).append(kLineEnd);
    }
    // An unnamed section has no children: an empty parent name means the top level.
    const auto it = s.name.empty() ? children.end() : children.find(s.name);
    return {i, it == children.end() ? &kNone : &it->second};
  };

  std::vector<Frame> stack{open(index)};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.children->size()) {
      const std::size_t child = (*top.children)[top.next++];
      if (written[child]) continue;
      written[child] = true;
      stack.push_back(open(child));
      continue;
    }
    out.append("[\\").append(m_sections[top.index].name).append("]").append(kLineEnd);
    stack.pop_back();
  }
}
