#pragma once
// Every record type by its name ("TRADES", "ResultRecord" ...), for the
// tools that pick a type at run time: corvant-probe decodes a reply of a
// named type and converts cache files; the local dealing server answers a
// numbered query (query_table.h names its reply record) with records given
// as field texts.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/command_parts.h"

// One record as (field name, value text) pairs: ints and doubles in the "C"
// format, dates "%Y-%m-%d %H:%M:%S", texts as they are, colours six
// hexadecimal digits (RRGGBB). Fields left out keep their defaults.
using Npp_FieldValues = std::vector<std::pair<std::string, std::string>>;

struct Npp_RecordKind {
  const char* name;
  // Has the XML form of the table cache files.
  bool cached;
  // One number per reply ("%f" in the dump); no fields by name.
  bool singleValue;

  // The table built from a reply, one dump line per record (a single value
  // as "%f"). Throws SOCKETSERVER::CException when the reply cannot be read
  // as this type.
  std::vector<std::string> (*dumpReply)(const CCommand<>& reply);

  // Stream-form types only (null for the packed ones): the records written
  // as a numbered-query result. False with a reason for an unknown field
  // name or a malformed value; the reply is then left as it was. A single
  // value is given as the one field "Value".
  bool (*writeQueryResult)(const std::vector<Npp_FieldValues>& records, QueryResultCommand& reply,
                           std::string& error);

  // Cached types only (null otherwise). The table of a reply written as a
  // cache file: false when the reply cannot be read (error set) or the file
  // cannot be written.
  bool (*saveReplyXml)(const CCommand<>& reply, const std::filesystem::path& file, std::string& error);
  // A cache file loaded: its dump lines, and, when `again` is not empty, the
  // table saved again there. False when the file gives no table or the
  // second file cannot be written.
  bool (*loadXml)(const std::filesystem::path& file, const std::filesystem::path& again,
                  std::vector<std::string>& dump, std::string& error);
};

std::span<const Npp_RecordKind> RecordKinds();
// Null for an unknown name (names are compared exactly).
const Npp_RecordKind* FindRecordKind(std::string_view name);
