/*
 * Defines how the account, news and system-message records are read, written and dumped. For the
 * stream records, one constexpr field list per type drives the reader, the writer, the minimum
 * size and the lookup by name, all generated by a macro. Most dump texts are formatted by hand and
 * do not follow the lists, so a new field needs both places changed. USER_PROFILE_VALUE has no
 * list and takes its text from a typed reply instead.
 */
#include "data/records_account.h"

#include "data/record_fields.h"
#include "data/reply_errors.h"
#include "protocol/response_commands.h"

namespace QueryResponse {
namespace {

using detail::DumpDate;
using detail::Field;
using platform::text::FormatC;

// The order here is the wire order, for reading and writing alike. Moving an entry still compiles
// but shifts the fields that follow, and the names are the keys by which field texts are assigned.
constexpr Field<GET_USER_INFO> kUserInfoFields[] = {
    {"id", &GET_USER_INFO::id},
    {"name", &GET_USER_INFO::name},
    {"email", &GET_USER_INFO::email},
    {"fname", &GET_USER_INFO::fname},
    {"lname", &GET_USER_INFO::lname},
    {"mname", &GET_USER_INFO::mname},
    {"orgtype", &GET_USER_INFO::orgtype},
    {"orgname", &GET_USER_INFO::orgname},
    {"birthdate", &GET_USER_INFO::birthdate},
    {"paspseria", &GET_USER_INFO::paspseria},
    {"paspno", &GET_USER_INFO::paspno},
    {"paspwho", &GET_USER_INFO::paspwho},
    {"paspwhen", &GET_USER_INFO::paspwhen},
    {"isrussian", &GET_USER_INFO::isrussian},
    {"country", &GET_USER_INFO::country},
    {"kassa", &GET_USER_INFO::kassa},
    {"bname", &GET_USER_INFO::bname},
    {"bik", &GET_USER_INFO::bik},
    {"ls", &GET_USER_INFO::ls},
    {"ks", &GET_USER_INFO::ks},
    {"inn", &GET_USER_INFO::inn},
    {"bpoluch", &GET_USER_INFO::bpoluch},
    {"pindex", &GET_USER_INFO::pindex},
    {"street", &GET_USER_INFO::street},
    {"city", &GET_USER_INFO::city},
    {"area", &GET_USER_INFO::area},
    {"pcountry", &GET_USER_INFO::pcountry},
    {"aphone", &GET_USER_INFO::aphone},
    {"date", &GET_USER_INFO::date},
};

constexpr Field<DEPOSIT> kDepositFields[] = {{"Status", &DEPOSIT::Status}};
constexpr Field<WITHDRAW> kWithdrawFields[] = {{"Status", &WITHDRAW::Status}};

// The two registration types have the same layout but need separate lists, since a pointer to a
// member belongs to one struct.
constexpr Field<REG_REALACC_RU> kRegRealFields[] = {
    {"userid", &REG_REALACC_RU::userid},
    {"account", &REG_REALACC_RU::account},
    {"rights", &REG_REALACC_RU::rights},
};
constexpr Field<REG_DEMOACC> kRegDemoFields[] = {
    {"userid", &REG_DEMOACC::userid},
    {"account", &REG_DEMOACC::account},
    {"rights", &REG_DEMOACC::rights},
};

constexpr Field<NEWS_HEADLINES> kHeadlineFields[] = {
    {"Id", &NEWS_HEADLINES::Id},
    {"Hd", &NEWS_HEADLINES::Hd},
    {"St", &NEWS_HEADLINES::St},
    {"Date", &NEWS_HEADLINES::Date},
};
// Both ids are ints, so swapping these entries would exchange their values without any compile
// error.
constexpr Field<NEWS_BODY> kBodyFields[] = {
    {"Id", &NEWS_BODY::Id},
    {"HdId", &NEWS_BODY::HdId},
    {"Body", &NEWS_BODY::Body},
};
// Here time precedes contents, the reverse of their declaration in the struct; the list alone
// decides the wire order.
constexpr Field<SYS_MESSAGES> kSysMessageFields[] = {
    {"id", &SYS_MESSAGES::id},
    {"time", &SYS_MESSAGES::time},
    {"contents", &SYS_MESSAGES::contents},
};

// A template because the two registration structs share no base, only equally named members.
template <class Reg>
std::string DumpRegistration(const Reg& r) {
  // The account is printed before userid, unlike on the wire, so this text cannot be used as a
  // guide to the layout. The tabs and line breaks are part of the output.
  return FormatC("\t\t\t \r\n account = %s, \t\t\t \r\n userid = %d, \t\t\t \r\n rights = %d, \t\t\t ",
                 r.account.c_str(), r.userid, r.rights);
}

}  // namespace

// Each line defines the reading constructor, write, minWireSize and fields from one list, so the
// lists must stand above. The minimum size is computed on the first call and then kept in a
// static.
QUERY_RESPONSE_DEFINE_STREAM_RECORD(GET_USER_INFO, kUserInfoFields)
QUERY_RESPONSE_DEFINE_STREAM_RECORD(DEPOSIT, kDepositFields)
QUERY_RESPONSE_DEFINE_STREAM_RECORD(WITHDRAW, kWithdrawFields)
QUERY_RESPONSE_DEFINE_STREAM_RECORD(REG_REALACC_RU, kRegRealFields)
QUERY_RESPONSE_DEFINE_STREAM_RECORD(REG_DEMOACC, kRegDemoFields)
QUERY_RESPONSE_DEFINE_STREAM_RECORD(NEWS_HEADLINES, kHeadlineFields)
QUERY_RESPONSE_DEFINE_STREAM_RECORD(NEWS_BODY, kBodyFields)
QUERY_RESPONSE_DEFINE_STREAM_RECORD(SYS_MESSAGES, kSysMessageFields)

std::string GET_USER_INFO::dump() const {
  // The 29 conversions and 29 arguments must stay in step. The separators are uneven: the text
  // opens with a comma, and no tab follows id or bpoluch. The strings from DumpDate are
  // temporaries that live until the whole return expression has been evaluated, so their c_str()
  // pointers hold during the call.
  return FormatC(
      ",id = %d,\r\n name = %s\t,\r\n email = %s\t,\r\n fname = %s\t,\r\n lname = %s\t,\r\n mname = %s\t,\r\n "
      "orgtype = %d\t,\r\n orgname = %s\t,\r\n birthdate = %s\t,\r\n paspseria = %s\t,\r\n paspno = %s\t,\r\n "
      "paspwho = %s\t,\r\n paspwhen = %s\t,\r\n isrussian = %d\t,\r\n country = %s\t,\r\n kassa = %d\t,\r\n "
      "bname = %s\t,\r\n bik = %s\t,\r\n ls = %s\t,\r\n ks = %s\t,\r\n inn = %s\t,\r\n bpoluch = %s,\r\n "
      "pindex = %s\t,\r\n street = %s\t,\r\n city = %s\t,\r\n area = %s\t,\r\n pcountry = %s\t,\r\n "
      "aphone = %s\t,\r\n date = %s\t",
      id, name.c_str(), email.c_str(), fname.c_str(), lname.c_str(), mname.c_str(), orgtype, orgname.c_str(),
      DumpDate(birthdate).c_str(), paspseria.c_str(), paspno.c_str(), paspwho.c_str(), DumpDate(paspwhen).c_str(),
      isrussian, country.c_str(), kassa, bname.c_str(), bik.c_str(), ls.c_str(), ks.c_str(), inn.c_str(),
      bpoluch.c_str(), pindex.c_str(), street.c_str(), city.c_str(), area.c_str(), pcountry.c_str(), aphone.c_str(),
      DumpDate(date).c_str());
}

std::string DEPOSIT::dump() const { return FormatC("Status = %d", Status); }
std::string WITHDRAW::dump() const { return FormatC("Status = %d", Status); }
std::string REG_REALACC_RU::dump() const { return DumpRegistration(*this); }
std::string REG_DEMOACC::dump() const { return DumpRegistration(*this); }

std::string NEWS_HEADLINES::dump() const {
  return FormatC("Id = %d \t Hd = %s \t St = %d \t Date = %s ", Id, Hd.c_str(), St, DumpDate(Date).c_str());
}

std::string NEWS_BODY::dump() const { return FormatC("Id = %d \t HdId = %d \t Body = %s ", Id, HdId, Body.c_str()); }

// Built from the field list, so a field added to kSysMessageFields needs no change here.
std::string SYS_MESSAGES::dump() const { return detail::DumpFields<SYS_MESSAGES>(*this, kSysMessageFields); }

// Recognises the reply by its dynamic type. A set reply adds nothing, a get reply appends exactly
// one record, even if its value is empty, and other types are refused.
void USER_PROFILE_VALUE::readReply(const CCommand<>& reply, std::deque<USER_PROFILE_VALUE>& out) {
  // A write is answered by the header alone: an empty table.
  if (dynamic_cast<const CCommand<ctResponse, cmdSetUserProfile>*>(&reply)) return;
  const auto* r = dynamic_cast<const CCommand<ctResponse, cmdGetUserProfile>*>(&reply);
  // ThrowUnexpectedReply must not return, because r is dereferenced right after it.
  if (!r) detail::ThrowUnexpectedReply(reply, "USER_PROFILE_VALUE records");
  out.emplace_back(r->GetValue());
}

}  // namespace QueryResponse

namespace {
// ResultRecord and EmptyRecord are declared outside QueryResponse, so their lists stand here with
// fully qualified types.
constexpr QueryResponse::detail::Field<ResultRecord> kResultFields[] = {{"RES", &ResultRecord::RES}};
// An empty list lets EmptyRecord use the same macro. Its records have no bytes of their own, so
// WriteQueryResult adds one zero byte for each: three records make a block of three bytes.
constexpr std::span<const QueryResponse::detail::Field<EmptyRecord>> kNoFields;
}  // namespace

// Expanded at global scope because members must be defined in a namespace that encloses their
// struct; the macro's own names start with :: and resolve here too.
QUERY_RESPONSE_DEFINE_STREAM_RECORD(ResultRecord, kResultFields)
QUERY_RESPONSE_DEFINE_STREAM_RECORD(EmptyRecord, kNoFields)

std::string ResultRecord::dump() const { return platform::text::FormatC("RES = %f", RES); }
