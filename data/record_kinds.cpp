/*
 * Maps a record type's run-time name to functions compiled for that type, so a caller needs no
 * templates of its own. FindRecordKind scans a fixed table whose entries hold flags and function
 * pointers filled in by Kind. Each pointer leads to a template that builds an Npp_Table of the
 * type, from a reply, from field texts or from an XML file, and then dumps or writes it. An
 * operation that a type does not support is a null pointer, so test it before calling.
 */
#include "data/record_kinds.h"

#include <type_traits>

#include "data/npp_table.h"
#include "data/query_response.h"
#include "data/record_fields.h"
#include "data/record_writer.h"
#include "foundation/socket_exception.h"
#include "foundation/xml/writer.h"

namespace {

using namespace QueryResponse;
using platform::text::FormatC;

// True for DoubleResult itself and for types derived from it, such as CHAT_REG_NICK. These have a
// Value but are not handled through a field list here, so the helpers below branch on this.
template <class T>
constexpr bool kSingleValue = std::is_base_of_v<DoubleResult, T>;

template <class T>
std::string DumpRecord(const T& record) {
  // Must be if constexpr: the branch not taken is discarded, so a type needs only the members its
  // own branch uses. A Value of 1.5 gives "1.500000".
  if constexpr (kSingleValue<T>)
    return FormatC("%f", record.Value);
  else
    return record.dump();
}

template <class T>
std::vector<std::string> DumpReply(const CCommand<>& reply) {
  // Reading happens in this constructor, and its exception is left to reach the caller, unlike in
  // SaveReplyXml, which turns it into an error text.
  const Npp_Table<T> table(reply);
  std::vector<std::string> lines;
  for (const T& record : table) lines.push_back(DumpRecord(record));
  return lines;
}

template <class T>
bool SetField(T& record, const std::string& name, const std::string& text) {
  if constexpr (kSingleValue<T>) {
    const auto v = platform::text::ParseDouble(text);
    // A wrong name and an unparsable number fail alike, before the record is changed.
    if (name != "Value" || !v) return false;
    record.Value = *v;
    return true;
  } else {
    return detail::SetFieldText<T>(record, T::fields(), name, text);
  }
}

// Builds the whole table first and touches the reply only in the last step, so a bad field in a
// late record cannot leave a half-written result. An empty list of records is valid and gives a
// result with none.
template <class T>
bool WriteRecords(const std::vector<Npp_FieldValues>& records, QueryResultCommand& reply, std::string& error) {
  Npp_Table<T> table;
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Starts from defaults for each record, so a field left out does not inherit the value of the
    // record before it.
    T record;
    for (const auto& [name, text] : records[i]) {
      if (!SetField(record, name, text)) {
        // The index counts from 0: a bad field in the second record is reported as "record 1".
        error = FormatC("record %zu: no field %s takes the value \"%s\"", i, name.c_str(), text.c_str());
        return false;
      }
    }
    table.pushBack(record);
  }
  if (WriteQueryResult(table, reply)) return true;
  error = "the records do not fit a reply";
  return false;
}

template <class T>
bool SaveTable(const Npp_Table<T>& table, const std::filesystem::path& file, std::string& error) {
  XML_Parser::Writer writer;
  if (writer.Open(file)) {
    table.saveXml(writer);
    // Success is reported only after Close returns true; a failed Open or Close falls through to
    // the shared error below.
    if (writer.Close()) return true;
  }
  error = "cannot write " + file.string();
  return false;
}

template <class T>
bool SaveReplyXml(const CCommand<>& reply, const std::filesystem::path& file, std::string& error) {
  // The table is built inside the try, so an unreadable reply ends as false with the exception's
  // text, and no file has been opened by then.
  try {
    return SaveTable(Npp_Table<T>(reply), file, error);
  } catch (const SOCKETSERVER::CException& e) {
    error = e.what();
    return false;
  }
}

template <class T>
bool LoadXml(const std::filesystem::path& file, const std::filesystem::path& again, std::vector<std::string>& dump,
             std::string& error) {
  Npp_Table<T> table;
  if (!table.loadXml(file)) {
    error = file.string() + " gives no table (missing, unreadable or not well formed)";
    return false;
  }
  // Lines are appended without clearing dump, and before the second save, so they are present even
  // if that save fails.
  for (const T& record : table) dump.push_back(record.dump());
  return again.empty() || SaveTable(table, again, error);
}

template <class T>
constexpr Npp_RecordKind Kind(const char* name) {
  // The initialisers follow the member order of Npp_RecordKind. Only the name's pointer is kept,
  // so it must outlive the table, as string literals do.
  Npp_RecordKind kind{name, detail::CachedRecord<T>, kSingleValue<T>, &DumpReply<T>, nullptr, nullptr, nullptr};
  // The address is taken only under if constexpr because that instantiates the template, which
  // would not compile for a type lacking the members it calls.
  if constexpr (detail::StreamRecord<T>) kind.writeQueryResult = &WriteRecords<T>;
  if constexpr (detail::CachedRecord<T>) {
    kind.saveReplyXml = &SaveReplyXml<T>;
    kind.loadXml = &LoadXml<T>;
  }
  return kind;
}

// A new record type becomes reachable by name through a line here. The string is the lookup key
// and is not checked against the type; with a duplicate, the first entry wins.
const Npp_RecordKind kKinds[] = {
    Kind<TRADES>("TRADES"),
    Kind<SETTLED>("SETTLED"),
    Kind<GTC>("GTC"),
    Kind<ACCOUNT_STATE>("ACCOUNT_STATE"),
    Kind<HISTORY>("HISTORY"),
    Kind<POSITION_REVIEW>("POSITION_REVIEW"),
    Kind<INSTRUMENTS>("INSTRUMENTS"),
    Kind<TICK>("TICK"),
    Kind<BAR>("BAR"),
    Kind<SYS_EVENT>("SYS_EVENT"),
    Kind<DAILY_HILO>("DAILY_HILO"),
    Kind<SYS_TIME>("SYS_TIME"),
    Kind<ORDER_STATUS>("ORDER_STATUS"),
    Kind<QUOTE_STATUS>("QUOTE_STATUS"),
    Kind<TRADEID4ORDERID>("TRADEID4ORDERID"),
    Kind<ORDER_CONFIRM>("ORDER_CONFIRM"),
    Kind<QUOTE_CONFIRM>("QUOTE_CONFIRM"),
    Kind<GTC_CANCEL>("GTC_CANCEL"),
    Kind<SLTRAIL_CHANGE>("SLTRAIL_CHANGE"),
    Kind<SLACT_CHANGE>("SLACT_CHANGE"),
    Kind<GTC_CHANGE>("GTC_CHANGE"),
    Kind<GET_USER_INFO>("GET_USER_INFO"),
    Kind<ResultRecord>("ResultRecord"),
    Kind<EmptyRecord>("EmptyRecord"),
    Kind<DEPOSIT>("DEPOSIT"),
    Kind<WITHDRAW>("WITHDRAW"),
    Kind<REG_REALACC_RU>("REG_REALACC_RU"),
    Kind<REG_DEMOACC>("REG_DEMOACC"),
    Kind<USER_PROFILE_VALUE>("USER_PROFILE_VALUE"),
    Kind<NEWS_HEADLINES>("NEWS_HEADLINES"),
    Kind<NEWS_BODY>("NEWS_BODY"),
    Kind<SYS_MESSAGES>("SYS_MESSAGES"),
    Kind<CHAT_USER_INFO>("CHAT_USER_INFO"),
    Kind<CHAT_MESSAGE>("CHAT_MESSAGE"),
    Kind<CHAT_USER>("CHAT_USER"),
    Kind<CHAT_LOGGEDON>("CHAT_LOGGEDON"),
    Kind<CHAT_ROOM_LIST>("CHAT_ROOM_LIST"),
    Kind<CHAT_REG_NICK>("CHAT_REG_NICK"),
    Kind<CHAT_MSG_SENT>("CHAT_MSG_SENT"),
    Kind<CHAT_USER_INFO_CHANGED>("CHAT_USER_INFO_CHANGED"),
    Kind<CHAT_ROOM_ADDED>("CHAT_ROOM_ADDED"),
    Kind<CHAT_INVITE>("CHAT_INVITE"),
    Kind<CHAT_ROOM_DELETE>("CHAT_ROOM_DELETE"),
    Kind<CHAT_KICKOUT>("CHAT_KICKOUT"),
};

}  // namespace

// The span and the pointers from FindRecordKind refer to this static array, so they stay valid
// while the program runs and must not be freed.
std::span<const Npp_RecordKind> RecordKinds() { return kKinds; }

const Npp_RecordKind* FindRecordKind(std::string_view name) {
  for (const Npp_RecordKind& kind : kKinds)
    if (name == kind.name) return &kind;
  return nullptr;
}
