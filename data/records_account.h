#pragma once
// The records of the user's registration data, the account requests, news
// and system messages. All are stream form; none has an XML form (the news
// and system-message stores keep files of their own).
#include <deque>
#include <string>

#include "data/record_macros.h"
#include "foundation/ole_date_time.h"
#include "protocol/command.h"

namespace QueryResponse {

// The user's registration data, query 117: names, organisation, birth date,
// passport, country, bank details, postal address, phone and the record's
// date.
struct GET_USER_INFO {
  int id = 0;
  std::string name;
  std::string email;
  std::string fname;
  std::string lname;
  std::string mname;
  int orgtype = 0;
  std::string orgname;
  OleDateTime birthdate;
  std::string paspseria;
  std::string paspno;
  std::string paspwho;
  OleDateTime paspwhen;
  int isrussian = 0;
  std::string country;
  int kassa = 0;
  std::string bname;
  std::string bik;
  std::string ls;
  std::string ks;
  std::string inn;
  std::string bpoluch;
  std::string pindex;
  std::string street;
  std::string city;
  std::string area;
  std::string pcountry;
  std::string aphone;
  OleDateTime date;

  QUERY_RESPONSE_STREAM_RECORD(GET_USER_INFO);
  std::string dump() const;
};

// The result code of a deposit (query 46) or withdrawal (query 47) request;
// the payment dialogs interpret it.
struct DEPOSIT {
  int Status = 0;

  QUERY_RESPONSE_STREAM_RECORD(DEPOSIT);
  std::string dump() const;
};

struct WITHDRAW {
  int Status = 0;

  QUERY_RESPONSE_STREAM_RECORD(WITHDRAW);
  std::string dump() const;
};

// The reply to an account registration: the new account's login and rights.
// Wire order userid, account, rights.
struct REG_REALACC_RU {  // query 1002
  int userid = 0;
  std::string account;
  int rights = 0;

  QUERY_RESPONSE_STREAM_RECORD(REG_REALACC_RU);
  std::string dump() const;
};

struct REG_DEMOACC {  // query 1003
  int userid = 0;
  std::string account;
  int rights = 0;

  QUERY_RESPONSE_STREAM_RECORD(REG_DEMOACC);
  std::string dump() const;
};

// The value text of a cmdGetUserProfile reply.
struct USER_PROFILE_VALUE {
  std::string Value;

  USER_PROFILE_VALUE() = default;
  explicit USER_PROFILE_VALUE(std::string value) : Value(std::move(value)) {}
  std::string dump() const { return Value; }
  static void readReply(const CCommand<>& reply, std::deque<USER_PROFILE_VALUE>& out);
};

// News headlines, query 21.
struct NEWS_HEADLINES {
  int Id = 0;
  std::string Hd;  // the headline
  int St = 0;      // its state
  OleDateTime Date;

  QUERY_RESPONSE_STREAM_RECORD(NEWS_HEADLINES);
  std::string dump() const;
};

// Lines of a news story, query 22.
struct NEWS_BODY {
  int Id = 0;
  int HdId = 0;  // the headline's id
  std::string Body;

  QUERY_RESPONSE_STREAM_RECORD(NEWS_BODY);
  std::string dump() const;
};

// System messages, query 3001. Wire order id, time, contents.
struct SYS_MESSAGES {
  int id = 0;
  std::string contents;
  OleDateTime time;

  QUERY_RESPONSE_STREAM_RECORD(SYS_MESSAGES);
  std::string dump() const;
};

}  // namespace QueryResponse

// The reply of query 118 (the update of the user's registration data).
struct ResultRecord {
  double RES = 0;

  QUERY_RESPONSE_STREAM_RECORD(ResultRecord);
  std::string dump() const;
};

// The reply of query 134: records without fields; only their number counts.
struct EmptyRecord {
  QUERY_RESPONSE_STREAM_RECORD(EmptyRecord);
  std::string dump() const { return {}; }
};
