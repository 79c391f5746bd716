#pragma once
// Query objects: every request of the program that expects records owns its
// request command in one. Most are numbered queries (GenericQuery): a
// cmdTransparent request with a query number and text parameters, answered
// with records of one type (query_table.h lists them all).
//
// Parameters are texts sent in the order they were added: ints as "%d",
// doubles as "%f", dates as "%Y-%m-%d %H:%M:%S", all in the "C" locale.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/ole_date_time.h"
#include "protocol/request_commands.h"

// The base of every query object; the request lives and dies with it.
class Npp_Query {
 public:
  virtual ~Npp_Query() = default;
  Npp_Query(const Npp_Query&) = delete;
  Npp_Query& operator=(const Npp_Query&) = delete;

  // The request command; null for a query that sends none.
  virtual CCommand<>* request() = 0;

 protected:
  Npp_Query() = default;
};

// A numbered query. Every adder returns the query, so calls chain.
class GenericQuery : public Npp_Query {
 public:
  // The query number and that many empty parameters.
  explicit GenericQuery(std::uint32_t number, int emptyParams = 0);

  CCommand<>* request() override { return &m_request; }
  CCommand<ctRequest, cmdTransparent>& command() { return m_request; }
  const CCommand<ctRequest, cmdTransparent>& command() const { return m_request; }
  std::uint32_t number() const { return m_request.GetQueryNumber(); }
  const std::vector<std::string>& params() const { return m_request.GetParams(); }

  GenericQuery& AddParam(std::string_view text);
  GenericQuery& AddParam(const char* text) { return AddParam(std::string_view(text)); }
  GenericQuery& AddParam(int value);
  GenericQuery& AddParam(double value);
  GenericQuery& AddParam(const OleDateTime& date);
  // Replaces parameter `index` with the text of an int (the tasks refresh a
  // parameter before each send). An index past the parameters throws
  // std::out_of_range.
  GenericQuery& SetParam(std::size_t index, int value);

  // The parameter texts of each kind.
  static std::string IntText(int value);
  static std::string DoubleText(double value);
  static std::string DateText(const OleDateTime& date);

 private:
  CCommand<ctRequest, cmdTransparent> m_request;
};

// One class per query number. A task's query member is of a class derived
// from its numbered query class that adds nothing.
#define NPP_NUMBERED_QUERY(Name, number)          \
  class Name : public GenericQuery {              \
   public:                                        \
    Name() : GenericQuery(number) {}              \
  }

NPP_NUMBERED_QUERY(NewsHeadlinesQuery, 21);
NPP_NUMBERED_QUERY(NewsBodyQuery, 22);
NPP_NUMBERED_QUERY(DepositQuery, 46);
NPP_NUMBERED_QUERY(WithdrawQuery, 47);
NPP_NUMBERED_QUERY(SettledQuery, 73);
NPP_NUMBERED_QUERY(OrdersHistoryQuery, 79);
NPP_NUMBERED_QUERY(OrderConfirmQuery, 89);
NPP_NUMBERED_QUERY(QuoteConfirmQuery, 111);
NPP_NUMBERED_QUERY(UserInfoQuery, 117);
NPP_NUMBERED_QUERY(UpdateUserInfoQuery, 118);
NPP_NUMBERED_QUERY(GTCOrdersQuery, 119);
NPP_NUMBERED_QUERY(GTCCancelQuery, 121);
NPP_NUMBERED_QUERY(TradesQuery, 122);
NPP_NUMBERED_QUERY(SLTrailChangeQuery, 124);
NPP_NUMBERED_QUERY(PositionReviewQuery, 125);
NPP_NUMBERED_QUERY(SLActChangeQuery, 129);
NPP_NUMBERED_QUERY(GTCChangeQuery, 131);
NPP_NUMBERED_QUERY(AccountStateQuery, 133);
NPP_NUMBERED_QUERY(AccessPasswordsQuery, 134);
NPP_NUMBERED_QUERY(RealAccountQuery, 1002);
NPP_NUMBERED_QUERY(DemoAccountQuery, 1003);
NPP_NUMBERED_QUERY(ChatUserInfoQuery, 2001);
NPP_NUMBERED_QUERY(ChatRegisterNickQuery, 2002);
NPP_NUMBERED_QUERY(ChatMessagesQuery, 2003);
NPP_NUMBERED_QUERY(ChatUsersQuery, 2004);
NPP_NUMBERED_QUERY(ChatLogonQuery, 2005);
NPP_NUMBERED_QUERY(ChatSendMessageQuery, 2006);
NPP_NUMBERED_QUERY(ChatSettingsQuery, 2007);
NPP_NUMBERED_QUERY(ChatAddRoomQuery, 2008);
NPP_NUMBERED_QUERY(ChatRoomListQuery, 2009);
NPP_NUMBERED_QUERY(ChatInviteQuery, 2010);
NPP_NUMBERED_QUERY(ChatDeleteRoomQuery, 2011);
NPP_NUMBERED_QUERY(ChatKickoutQuery, 2012);
NPP_NUMBERED_QUERY(DailyHiLoQuery, 3000);
NPP_NUMBERED_QUERY(SysMessagesQuery, 3001);
NPP_NUMBERED_QUERY(ServerTimeQuery, 3002);
NPP_NUMBERED_QUERY(MacAddressQuery, 3003);
NPP_NUMBERED_QUERY(TradeIdForOrderQuery, 3004);
NPP_NUMBERED_QUERY(SystemInfoQuery, 3005);

#undef NPP_NUMBERED_QUERY

// The rates task's request: the header only, sent once without a
// completion event so that the connection files it under the rates stream.
class RatesQuery : public Npp_Query {
 public:
  CCommand<>* request() override { return &m_request; }

 private:
  CCommand<ctRequest, cmdRates> m_request;
};

// A chart task's request: instrument, period, bar count, from and to, all
// zero until the task sets them before each send.
class ChartQuery : public Npp_Query {
 public:
  CCommand<>* request() override { return &m_request; }
  ChartRequestRecord& chart() { return m_request.GetRecord(); }
  const ChartRequestRecord& chart() const { return m_request.GetRecord(); }

 private:
  CCommand<ctRequest, cmdChart> m_request;
};

// The system events arrive unrequested: this query sends nothing.
class SysEventsQuery : public Npp_Query {
 public:
  CCommand<>* request() override { return nullptr; }
};
