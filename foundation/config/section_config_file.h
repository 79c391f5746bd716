#pragma once
// A small text configuration store with nested sections ("export.cfg" of the
// quote exporter). On disk (windows-1251, CR LF line ends):
//
//   [NAMES]
//   EURUSD=1
//   [\NAMES]
//
// Section names and keys are upper-cased when read and when looked up, so
// look-ups ignore case; values keep their case. A section is known by its
// index in the order of creation, and is linked to its parent by name only.
//
// Lines of a file that are not of the format (comments, plain text inside
// or outside the sections, a stray closing line) are kept as they stand and
// written back where they stood: a program that saves its values does not
// take the user's other lines with it.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class SectionConfigFile {
 public:
  struct Entry {
    std::string key;    // upper-cased
    std::string value;  // as written
    bool verbatim = false;  // a line without '=', kept whole in `value`; no key
  };
  struct Section {
    std::string name;    // upper-cased
    std::string parent;  // the parent section's name; empty at the top level
    std::vector<Entry> entries;  // in order of creation
    std::vector<std::string> linesBefore;  // a top-level section's foreign lines read before it
  };

  // A relative path is taken from the current directory when loading and
  // saving.
  explicit SectionConfigFile(std::string file_name);
  ~SectionConfigFile();
  SectionConfigFile(const SectionConfigFile&) = delete;
  SectionConfigFile& operator=(const SectionConfigFile&) = delete;
  SectionConfigFile(SectionConfigFile&&) = default;
  SectionConfigFile& operator=(SectionConfigFile&&) = default;

  // The longest file read: "export.cfg" holds a line or two per instrument,
  // a few kilobytes; a file of sections nested two hundred thousand deep
  // still reads.
  static constexpr std::uint64_t kMaxFileBytes = 16u << 20;

  // Reads and parses the whole file, replacing what the object held. False
  // (and nothing changed) when the file cannot be opened, is no regular file
  // or is longer than kMaxFileBytes (it is not read then).
  bool Load();
  // Writes every section. The old file is replaced only by a complete new
  // one: false, and the old file untouched, when it cannot be written.
  bool Save() const;

  // The index of the section `name` under the section at `parent` (negative:
  // top level), created empty when absent. -1 when the parent index is out of
  // range or the name could not be written back to the file (a line break,
  // or a leading backslash, which would read as a closing line).
  int GetSection(int parent, const std::string& name);
  // The value of `key` in that section, or the default when the index is
  // negative or out of range, or the key is absent.
  std::string GetValue(int section, const std::string& key, const std::string& default_value) const;
  // Replaces the value of `key` in place or appends the key. False, and
  // nothing changed, for a bad index or a key or value that could not be
  // read back from the file (a line break, an '=' in the key, a key that
  // would read as a section line).
  bool SetValue(int section, const std::string& key, const std::string& value);

  const std::string& FileName() const { return m_fileName; }
  const std::vector<Section>& Sections() const { return m_sections; }

 private:
  class Parser;
  // Section indices by parent name, in order of creation.
  using ChildMap = std::map<std::string_view, std::vector<std::size_t>>;

  std::string Serialize() const;
  void WriteSection(std::size_t index, const ChildMap& children, std::vector<bool>& written,
                    std::string& out) const;

  std::string m_fileName;
  std::vector<Section> m_sections;  // every section of every level, in order of creation
  std::vector<std::string> m_trailingLines;  // foreign lines after the last top-level section
};
