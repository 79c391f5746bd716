#pragma once
// The task-parameter classes of the views: what each view kind asks for,
// its XML element inside the view's own element, and the equality by which
// views of one kind share a task (each concrete task's `matches` applies
// it). XML values are child elements: integers as decimal text, texts
// escaped, booleans "true"/"false", dates as empty elements with the
// attributes Y, M, D, H, N, S.
#include <memory>
#include <string>

#include "data/table_filter.h"
#include "data/tasks/view_task_key.h"
#include "foundation/ole_date_time.h"

// Base of the table views' parameters: one table filter. Element
// "TableParams" for every subclass; the subclasses differ only in the task
// they create.
class TableParams : public Npp_TaskParams {
 public:
  void readFields(const XML_Parser::Tag& element) override { m_filter.Load(element); }
  void writeFields(XML_Parser::Writer& writer) const override { m_filter.Save(writer); }
  const char* elementName() const override { return "TableParams"; }

  TableFilter& filter() { return m_filter; }
  const TableFilter& filter() const { return m_filter; }
  // The rule of the dated table tasks (settled, orders history, position
  // review, account): the date periods are the same; instruments, side and
  // volume do not count.
  bool sameDatePeriod(const TableParams& other) const { return m_filter.Period().SamePeriod(other.m_filter.Period()); }

 protected:
  TableParams() = default;

 private:
  TableFilter m_filter;
};

#define NPP_TABLE_PARAMS(Name)                                                                              \
  class Name : public TableParams {                                                                        \
   public:                                                                                                 \
    Name();                                                                                                \
    SchedulerTask* createTask(platform::ui::WindowHandle view) const override;                             \
    std::unique_ptr<Npp_TaskParams> clone() const override { return std::make_unique<Name>(*this); }       \
  }

NPP_TABLE_PARAMS(Npp_AccountStatParam);
NPP_TABLE_PARAMS(Npp_TradesParam);
NPP_TABLE_PARAMS(Npp_RatesParam);  // served by the permanent rates task: creates none
NPP_TABLE_PARAMS(Npp_OrdersHistoryParam);
NPP_TABLE_PARAMS(Npp_GTCOrdersParam);  // its date period starts on the program's beginning date
NPP_TABLE_PARAMS(Npp_SettledParams);
NPP_TABLE_PARAMS(Npp_PositionReviewParam);

#undef NPP_TABLE_PARAMS

// One instrument's ticks. Element "TickParams".
class Npp_TickParams : public Npp_TaskParams {
 public:
  Npp_TickParams() = default;
  explicit Npp_TickParams(int instrument) : m_instrument(instrument) {}

  bool isValid() const override { return m_instrument != 0; }
  SchedulerTask* createTask(platform::ui::WindowHandle view) const override;
  void readFields(const XML_Parser::Tag& element) override;
  void writeFields(XML_Parser::Writer& writer) const override;
  const char* elementName() const override { return "TickParams"; }
  std::unique_ptr<Npp_TaskParams> clone() const override { return std::make_unique<Npp_TickParams>(*this); }

  bool isEqual(const Npp_TickParams& other) const { return m_instrument == other.m_instrument; }

  int m_instrument = 0;  // 0: none chosen
};

// A chart's query. Element "ChartParams".
class Npp_ChartParams : public Npp_TickParams {
 public:
  // Instrument 0, no period, 560 bars, live, today 00:00:00 to 23:59:59.
  Npp_ChartParams();

  bool isValid() const override { return Npp_TickParams::isValid() && m_period != -1; }
  SchedulerTask* createTask(platform::ui::WindowHandle view) const override;
  void readFields(const XML_Parser::Tag& element) override;
  void writeFields(XML_Parser::Writer& writer) const override;
  const char* elementName() const override { return "ChartParams"; }
  std::unique_ptr<Npp_TaskParams> clone() const override { return std::make_unique<Npp_ChartParams>(*this); }

  // Instrument, period and kind; then the bar count of a live chart, or the
  // from date, up-till-now flag and (unless up till now) to date of a
  // historical one.
  bool isEqual(const Npp_ChartParams& other) const;
  void assign(const Npp_ChartParams& other) { *this = other; }

  int m_period = -1;  // minutes; 0 ticks; -1 not chosen
  int m_barsCount = 560;
  int m_isHistorical = 0;
  OleDateTime m_from;
  OleDateTime m_to;
  int m_isUpTillNow = 0;
};

// News headlines. Element "NewsParams", no fields.
class Npp_NewsParams : public Npp_TaskParams {
 public:
  SchedulerTask* createTask(platform::ui::WindowHandle view) const override;
  void readFields(const XML_Parser::Tag&) override {}
  void writeFields(XML_Parser::Writer&) const override {}
  const char* elementName() const override { return "NewsParams"; }
  std::unique_ptr<Npp_TaskParams> clone() const override { return std::make_unique<Npp_NewsParams>(*this); }
};

// One news story. Element "NewsStoryParams"; the id is not saved.
class Npp_NewsStoryParams : public Npp_TaskParams {
 public:
  explicit Npp_NewsStoryParams(int storyId = 0) : m_storyId(storyId) {}
  SchedulerTask* createTask(platform::ui::WindowHandle view) const override;
  void readFields(const XML_Parser::Tag&) override {}
  void writeFields(XML_Parser::Writer&) const override {}
  const char* elementName() const override { return "NewsStoryParams"; }
  std::unique_ptr<Npp_TaskParams> clone() const override { return std::make_unique<Npp_NewsStoryParams>(*this); }

  bool isEqual(const Npp_NewsStoryParams& other) const { return m_storyId == other.m_storyId; }

  int m_storyId;
};

// System messages, served by the permanent system-message task. Element
// "SysMsgParams", no fields; creates no task.
class Npp_SysMsgParams : public Npp_TaskParams {
 public:
  SchedulerTask* createTask(platform::ui::WindowHandle) const override { return nullptr; }
  void readFields(const XML_Parser::Tag&) override {}
  void writeFields(XML_Parser::Writer&) const override {}
  const char* elementName() const override { return "SysMsgParams"; }
  std::unique_ptr<Npp_TaskParams> clone() const override { return std::make_unique<Npp_SysMsgParams>(*this); }
};

// Base of the chat parameters: the room.
class ChatRoomParams : public Npp_TaskParams {
 public:
  void readFields(const XML_Parser::Tag& element) override;
  void writeFields(XML_Parser::Writer& writer) const override;

  bool isEqual(const ChatRoomParams& other) const { return m_roomId == other.m_roomId; }

  int m_roomId = 0;

 protected:
  ChatRoomParams() = default;
  explicit ChatRoomParams(int roomId) : m_roomId(roomId) {}
};

// A chat room's messages. Element "ChatParams".
class Npp_ChatParam : public ChatRoomParams {
 public:
  Npp_ChatParam() = default;
  explicit Npp_ChatParam(int roomId, std::string roomName = {}, bool ownedByUser = false)
      : ChatRoomParams(roomId), m_roomName(std::move(roomName)), m_isOwnedByUser(ownedByUser) {}
  // Only the room id of any room parameters (name empty, not owned).
  static Npp_ChatParam RoomOnly(const ChatRoomParams& room) { return Npp_ChatParam(room.m_roomId); }

  SchedulerTask* createTask(platform::ui::WindowHandle view) const override;
  void readFields(const XML_Parser::Tag& element) override;
  void writeFields(XML_Parser::Writer& writer) const override;
  const char* elementName() const override { return "ChatParams"; }
  std::unique_ptr<Npp_TaskParams> clone() const override { return std::make_unique<Npp_ChatParam>(*this); }

  std::string m_roomName;
  bool m_isOwnedByUser = false;
};

// A chat room's users. Element "ChatUsersParams".
class Npp_ChatUsersParam : public ChatRoomParams {
 public:
  Npp_ChatUsersParam() = default;
  explicit Npp_ChatUsersParam(int roomId) : ChatRoomParams(roomId) {}
  explicit Npp_ChatUsersParam(const ChatRoomParams& room) : ChatRoomParams(room.m_roomId) {}

  SchedulerTask* createTask(platform::ui::WindowHandle view) const override;
  const char* elementName() const override { return "ChatUsersParams"; }
  std::unique_ptr<Npp_TaskParams> clone() const override { return std::make_unique<Npp_ChatUsersParam>(*this); }
};
