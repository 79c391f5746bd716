#pragma once
// The stores of the news and system-message tasks: the headlines and the
// system messages received so far, in the order they arrived, saved between
// runs in the CACHE folder ("NewsRU.xml" and "SysMessages.xml"). The stores
// only append, read by index and clear; they do not look at the ids (the
// tasks do). The views get a store's address as lparam of WM_USER+204 and
// WM_USER+203.
//
//   NewsRU.xml       <NEWS> <ENTRY id="N"> <header/> <state/> <time/> </ENTRY>... </NEWS>
//   SysMessages.xml  <SYSTEM_MESSAGES> <MSG id="N"> <contents/> <time/> </MSG>... </SYSTEM_MESSAGES>
//
// Times are written "%Y/%m/%d %H:%M:%S". A load reads every child of the
// root whatever its name; a missing id is 0, a missing time the current
// time, a time that is no date an invalid one. A file that is missing or
// gives no tree leaves the store as it was. Both files are read and written
// within the stores' bound (data/cache_files.h): a longer one is set aside
// unread and the trader told.
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/ole_date_time.h"

namespace XML_Parser {
class Writer;
}

struct NewsEntry {
  int id = 0;
  std::string header;
  int state = 0;
  OleDateTime time;
};

class NewsStore {
 public:
  void add(int id, std::string header, int state, const OleDateTime& time);
  void clear() { m_entries.clear(); }
  std::size_t size() const { return m_entries.size(); }
  const NewsEntry& at(std::size_t index) const { return m_entries.at(index); }
  // The id of the last entry; 0 for an empty store.
  int lastId() const { return m_entries.empty() ? 0 : m_entries.back().id; }

  // False when the file could not be written whole or would be longer than
  // its reader takes (the old file stays).
  bool save(const std::filesystem::path& path) const;
  bool load(const std::filesystem::path& path);

 private:
  void write(XML_Parser::Writer& writer) const;

  std::vector<NewsEntry> m_entries;
};

struct SysMessageEntry {
  int id = 0;
  std::string contents;
  OleDateTime time;
};

class SysMessageStore {
 public:
  void add(int id, std::string contents, const OleDateTime& time);
  void clear() { m_entries.clear(); }
  std::size_t size() const { return m_entries.size(); }
  const SysMessageEntry& at(std::size_t index) const { return m_entries.at(index); }
  int lastId() const { return m_entries.empty() ? 0 : m_entries.back().id; }

  bool save(const std::filesystem::path& path) const;
  bool load(const std::filesystem::path& path);

 private:
  void write(XML_Parser::Writer& writer) const;

  std::vector<SysMessageEntry> m_entries;
};
