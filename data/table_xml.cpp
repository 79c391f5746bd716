/*
 * Writes a table's records as XML and reads them back, leaving each record's fields to a callback,
 * so nothing here depends on the record type. Loading goes by the root's children and does not
 * consult the written count or index.
 */
#include <memory>

#include "data/cache_files.h"
#include "data/npp_table.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/writer.h"

namespace QueryResponse::detail {

void SaveTableXml(XML_Parser::Writer& writer, std::uint32_t count,
                  const std::function<void(XML_Parser::Writer&, std::uint32_t)>& writeRecord) {
  writer.BeginElement("TABLE");
  writer.WriteLastIntAttribute("records", static_cast<int>(count));
  for (std::uint32_t i = 0; i < count; ++i) {
    writer.BeginElement("RECORD");
    writer.WriteLastIntAttribute("n", static_cast<int>(i));
    writeRecord(writer, i);
    writer.CloseElement("RECORD");
  }
  writer.CloseElement("TABLE");
}

bool LoadTableXml(const std::filesystem::path& path, const std::function<void(const XML_Parser::Tag&)>& addRecord) {
  // The records copy every text, so the tree goes as soon as they are read.
  const std::unique_ptr<XML_Parser::Tag> root(cache_files::ParseCacheFile(path, cache_files::kMaxTableCacheBytes));
  // Tells a failed parse from an empty table, which returns true without calling addRecord.
  if (!root) return false;
  for (int i = 0; i < root->GetChildCount(); ++i) addRecord(*root->GetChild(i));
  return true;
}

}  // namespace QueryResponse::detail
