/*
 * Defines the wire layout of the five chat records that have several fields. Each field list
 * serves the generated reader, writer and size calculation as well as the dump, so a layout is
 * changed in one place. The chat answers that carry one number need nothing here, as they inherit
 * from DoubleResult.
 */
#include "data/records_chat.h"

#include "data/record_fields.h"

namespace QueryResponse {
namespace {

using detail::Dropped8;
using detail::Field;

// The colour stands between e and f on the wire, although it is the first member in memory. Most
// entries are ints, so a wrong order would compile and mix up values silently.
constexpr Field<CHAT_USER_INFO> kUserInfoFields[] = {
    {"a", &CHAT_USER_INFO::a},           {"nick", &CHAT_USER_INFO::nick}, {"b", &CHAT_USER_INFO::b},
    {"c", &CHAT_USER_INFO::c},           {"d", &CHAT_USER_INFO::d},       {"e", &CHAT_USER_INFO::e},
    {"colour", &CHAT_USER_INFO::colour}, {"f", &CHAT_USER_INFO::f},       {"g", &CHAT_USER_INFO::g},
    {"h", &CHAT_USER_INFO::h},           {"i", &CHAT_USER_INFO::i},       {"date", &CHAT_USER_INFO::date},
};

// The last entry has no member behind it but must stay: without it the reader would start the next
// message eight bytes too early.
constexpr Field<CHAT_MESSAGE> kMessageFields[] = {
    {"a", &CHAT_MESSAGE::a},       {"nick", &CHAT_MESSAGE::nick}, {"colour", &CHAT_MESSAGE::colour},
    {"b", &CHAT_MESSAGE::b},       {"time", &CHAT_MESSAGE::time}, {"kind", &CHAT_MESSAGE::kind},
    {"c", &CHAT_MESSAGE::c},       {"message", &CHAT_MESSAGE::message},
    {"", Dropped8{}},  // an 8-byte value the terminal never used
};

constexpr Field<CHAT_USER> kUserFields[] = {
    {"user", &CHAT_USER::user},
    {"nick", &CHAT_USER::nick},
    {"colour", &CHAT_USER::colour},
};

constexpr Field<CHAT_LOGGEDON> kLoggedOnFields[] = {
    {"userid", &CHAT_LOGGEDON::userid},
    {"banned", &CHAT_LOGGEDON::banned},
};

// Here created comes before owner, the reverse of the struct.
constexpr Field<CHAT_ROOM_LIST> kRoomFields[] = {
    {"room", &CHAT_ROOM_LIST::room},
    {"name", &CHAT_ROOM_LIST::name},
    {"created", &CHAT_ROOM_LIST::created},
    {"owner", &CHAT_ROOM_LIST::owner},
};

}  // namespace

QUERY_RESPONSE_DEFINE_STREAM_RECORD(CHAT_USER_INFO, kUserInfoFields)
QUERY_RESPONSE_DEFINE_STREAM_RECORD(CHAT_MESSAGE, kMessageFields)
QUERY_RESPONSE_DEFINE_STREAM_RECORD(CHAT_USER, kUserFields)
QUERY_RESPONSE_DEFINE_STREAM_RECORD(CHAT_LOGGEDON, kLoggedOnFields)
QUERY_RESPONSE_DEFINE_STREAM_RECORD(CHAT_ROOM_LIST, kRoomFields)

std::string CHAT_USER_INFO::dump() const { return detail::DumpFields<CHAT_USER_INFO>(*this, kUserInfoFields); }
// Takes the same list as the wire code, so the two cannot name different fields.
std::string CHAT_MESSAGE::dump() const { return detail::DumpFields<CHAT_MESSAGE>(*this, kMessageFields); }
std::string CHAT_USER::dump() const { return detail::DumpFields<CHAT_USER>(*this, kUserFields); }
std::string CHAT_LOGGEDON::dump() const { return detail::DumpFields<CHAT_LOGGEDON>(*this, kLoggedOnFields); }
std::string CHAT_ROOM_LIST::dump() const { return detail::DumpFields<CHAT_ROOM_LIST>(*this, kRoomFields); }

}  // namespace QueryResponse
