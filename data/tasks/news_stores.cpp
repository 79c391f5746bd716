/*
 * Keeps headlines and system messages in memory and carries them between runs as XML. Saving hands
 * the cache file helper a callback that writes the entries in order; loading parses the whole file
 * first, then refills the store through add. The element and attribute names in write and load
 * must stay the same, or saved fields come back as defaults.
 */
#include "data/tasks/news_stores.h"

#include <memory>

#include "data/cache_files.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"

namespace {

// The parsed tree of a store file, or null.
std::unique_ptr<XML_Parser::Tag> Parse(const std::filesystem::path& path) {
  return std::unique_ptr<XML_Parser::Tag>(cache_files::ParseCacheFile(path, cache_files::kMaxStoreBytes));
}

}  // namespace

// Ids are not compared, so duplicates stay and lastId gives the latest added, not the largest: 5
// then 3 gives 3.
void NewsStore::add(int id, std::string header, int state, const OleDateTime& time) {
  m_entries.push_back({id, std::move(header), state, time});
}

bool NewsStore::save(const std::filesystem::path& path) const {
  return cache_files::SaveCacheFile(path, cache_files::kMaxStoreBytes, [this](XML_Parser::Writer& writer) {
    write(writer);
  });
}

void NewsStore::write(XML_Parser::Writer& writer) const {
  writer.OpenElement("NEWS");
  for (const NewsEntry& entry : m_entries) {
    writer.BeginElement("ENTRY");
    // The id goes out before the child elements because an attribute belongs to the start tag.
    writer.WriteLastIntAttribute("id", entry.id);
    writer.WriteTextElement("header", entry.header);
    writer.WriteIntElement("state", entry.state);
    writer.WriteDateElement("time", entry.time);
    writer.CloseElement("ENTRY");
  }
  writer.CloseElement("NEWS");
}

bool NewsStore::load(const std::filesystem::path& path) {
  const auto root = Parse(path);
  if (!root) return false;
  // Cleared only once a tree exists, so a failed read keeps the old entries; without it, add would
  // append a second copy.
  m_entries.clear();
  for (int i = 0; i < root->GetChildCount(); ++i) {
    const XML_Parser::Tag& entry = *root->GetChild(i);
    add(entry.GetIntAttribute("id"), entry.GetChildText("header", ""), entry.GetInt("state", 0),
        entry.GetParsedTime("time"));
  }
  return true;
}

void SysMessageStore::add(int id, std::string contents, const OleDateTime& time) {
  m_entries.push_back({id, std::move(contents), time});
}

bool SysMessageStore::save(const std::filesystem::path& path) const {
  return cache_files::SaveCacheFile(path, cache_files::kMaxStoreBytes, [this](XML_Parser::Writer& writer) {
    write(writer);
  });
}

void SysMessageStore::write(XML_Parser::Writer& writer) const {
  writer.OpenElement("SYSTEM_MESSAGES");
  for (const SysMessageEntry& entry : m_entries) {
    writer.BeginElement("MSG");
    writer.WriteLastIntAttribute("id", entry.id);
    writer.WriteTextElement("contents", entry.contents);
    writer.WriteDateElement("time", entry.time);
    writer.CloseElement("MSG");
  }
  writer.CloseElement("SYSTEM_MESSAGES");
}

bool SysMessageStore::load(const std::filesystem::path& path) {
  const auto root = Parse(path);
  if (!root) return false;
  m_entries.clear();
  // A root with no children leaves the store empty and still counts as a successful load.
  for (int i = 0; i < root->GetChildCount(); ++i) {
    const XML_Parser::Tag& entry = *root->GetChild(i);
    add(entry.GetIntAttribute("id"), entry.GetChildText("contents", ""), entry.GetParsedTime("time"));
  }
  return true;
}
