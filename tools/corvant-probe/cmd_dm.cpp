// corvant-probe dm: the program's own data manager on its own thread
// against a trading server, with recording views on a message loop of their
// own, driven by a script. Every message a view (or the main window) is sent
// prints one line: view=N msg=WM_USER+M w=W rows=R.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chart/bars/bar_series.h"
#include "data/bars_retrieve_thread.h"
#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/history_download.h"
#include "data/npp_table.h"
#include "data/online_state.h"
#include "data/query_response.h"
#include "data/session_reconnector.h"
#include "data/account_cache_folder.h"
#include "data/chat_session.h"
#include "data/rate_subscription_manager.h"
#include "data/tasks/news_stores.h"
#include "data/tasks/task_params.h"
#include "data/tasks/chart_task.h"
#include "data/tasks/download_messages.h"
#include "data/tasks/view_messages.h"
#include "chat/core/chat_queries.h"
#include "export/core/dde_quote_service.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/window_messages.h"
#include "protocol/session_manager.h"
#include "protocol/web_folders.h"
#include "tools/corvant-probe/printable_text.h"
#include "tools/corvant-probe/probe.h"
#include "tools/corvant-probe/probe_session.h"

namespace {

// The session's time-out of the run (--timeout), for the waits the script
// itself makes.
int g_timeoutMs = session_timeouts::kAccountQuery;

namespace ui = platform::ui;
using Values = std::map<std::string, std::string>;

// One row per view kind a script can name. ParseKind reads the table from word to number and
// KindText from number to word, so a new kind needs a row here and a case in MakeParams, which
// throws for a kind it does not know.
struct KindName {
  const char* name;
  int kind;
};
constexpr KindName kKinds[] = {{"chart", task_kind::kChart},
                               {"rates", task_kind::kRates},
                               {"settled", task_kind::kSettled},
                               {"trades", task_kind::kTrades},
                               {"orders", task_kind::kPendingOrders},
                               {"history", task_kind::kOrdersHistory},
                               {"positions", task_kind::kPositionReview},
                               {"account", task_kind::kAccount},
                               {"tick", task_kind::kTick},
                               {"news", task_kind::kNews},
                               {"sysmsg", task_kind::kSysMessages},
                               {"story", task_kind::kNewsStory},
                               {"chat", task_kind::kChatMessages},
                               {"chatusers", task_kind::kChatUsers}};

// Takes the table's word or the kind's number, both compared as text. The decimal digits of
// task_kind::kChart therefore find the same row as "chart", while the same number with a leading
// zero finds none.
std::optional<int> ParseKind(const std::string& word) {
  for (const KindName& k : kKinds)
    if (word == k.name || word == std::to_string(k.kind)) return k.kind;
  return std::nullopt;
}

const char* KindText(int kind) {
  for (const KindName& k : kKinds)
    if (k.kind == kind) return k.name;
  return "?";
}

// --- parameters from NAME=VALUE words ---

class ParamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Only a missing name gives the fallback. A name that is present with a value ParseInt refuses
// throws, so a typing error in a script does not quietly run with the default; Attach turns the
// exception into the line's error.
int IntValue(const Values& values, const std::string& name, int fallback) {
  const auto it = values.find(name);
  if (it == values.end()) return fallback;
  const auto number = platform::text::ParseInt(it->second);
  if (!number) throw ParamError(name + " wants a whole number, not '" + it->second + "'");
  return static_cast<int>(*number);
}

// YYYY-MM-DD.
OleDateTime DayValue(const std::string& name, const std::string& text) {
  int y = 0, m = 0, d = 0;
  char rest = 0;
  // The %c at the end catches leftovers: 2024-03-05 fills three fields and passes, 2024-03-05x
  // fills four and is refused, and so is 2024-03, which fills two.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &rest) != 3) throw ParamError(name + " wants YYYY-MM-DD");
  const OleDateTime day(y, m, d, 0, 0, 0);
  // The scan above checks only the shape. A text like 2024-02-30 has the right shape and is left
  // for the date's own status to refuse.
  if (day.GetStatus() != OleDateTime::valid) throw ParamError(name + ": no such day '" + text + "'");
  return day;
}

// One bad part refuses the whole list with a ParamError, which Attach and Subscribe both catch. An
// empty text gives an empty list, and a comma at the end adds no part, since getline then has
// nothing left to read.
std::vector<int> IdList(const std::string& text) {
  std::vector<int> ids;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');) {
    const auto id = platform::text::ParseInt(part);
    if (!id) throw ParamError("instruments wants ids like 1,3");
    ids.push_back(static_cast<int>(*id));
  }
  return ids;
}

// from=DAY to=DAY|today instruments=1,3 buy=0|1 sell=0|1 volume=FROM-TO.
void ApplyFilter(TableFilter& filter, const Values& values) {
  for (const auto& [name, value] : values) {
    if (name == "from") {
      filter.Period().SetFrom(DayValue(name, value));
    } else if (name == "to") {
      // The word sets SetTo's flag along with the current time, and a written day leaves the flag
      // off, so to=today and today's date typed out give different filters.
      if (value == "today")
        filter.Period().SetTo(true, OleDateTime::GetCurrentTime());
      else
        filter.Period().SetTo(false, DayValue(name, value));
    } else if (name == "instruments") {
      filter.Instruments().SetIds(IdList(value));
    } else if (name == "volume") {
      int from = 0, to = 0;
      if (std::sscanf(value.c_str(), "%d-%d", &from, &to) != 2) throw ParamError("volume wants FROM-TO");
      // buy and sell are read together after the loop, and view is Attach's own word for the
      // window to use. They are let through here so that only names with no meaning for a table
      // view are refused.
      filter.Volume().Set(from, to);
    } else if (name != "buy" && name != "sell" && name != "view") {
      throw ParamError("a table view knows no '" + name + "'");
    }
  }
  // Set even when the script names neither, with both sides on by default: sell=0 alone leaves
  // buys only, and buy=0 sell=0 turns both off.
  filter.BuySell().Set(IntValue(values, "buy", 1) != 0, IntValue(values, "sell", 1) != 0);
}

template <class P>
std::unique_ptr<Npp_TaskParams> TableKind(const Values& values) {
  auto params = std::make_unique<P>();
  ApplyFilter(params->filter(), values);
  return params;
}

// The table kinds refuse names they do not know, in ApplyFilter; the other kinds read the names
// they want and ignore the rest. ParseKind has already limited the kind to rows of kKinds, so the
// default case is met only if a row is added there without a case here.
std::unique_ptr<Npp_TaskParams> MakeParams(int kind, const Values& values) {
  switch (kind) {
    case task_kind::kRates: return TableKind<Npp_RatesParam>(values);
    case task_kind::kSettled: return TableKind<Npp_SettledParams>(values);
    case task_kind::kTrades: return TableKind<Npp_TradesParam>(values);
    case task_kind::kPendingOrders: return TableKind<Npp_GTCOrdersParam>(values);
    case task_kind::kOrdersHistory: return TableKind<Npp_OrdersHistoryParam>(values);
    case task_kind::kPositionReview: return TableKind<Npp_PositionReviewParam>(values);
    case task_kind::kAccount: return TableKind<Npp_AccountStatParam>(values);
    case task_kind::kTick: return std::make_unique<Npp_TickParams>(IntValue(values, "instrument", 0));
    case task_kind::kChart: {
      auto chart = std::make_unique<Npp_ChartParams>();
      chart->m_instrument = IntValue(values, "instrument", 0);
      chart->m_period = IntValue(values, "period", -1);
      chart->m_barsCount = IntValue(values, "bars", 560);
      chart->m_isHistorical = IntValue(values, "historical", 0);
      chart->m_isUpTillNow = IntValue(values, "uptillnow", 0);
      // Without from or to, the dates stay as the constructor left them. A given day means its
      // midnight, so to=2024-03-05 carries 00:00:00 of that day, not its end.
      if (values.count("from")) chart->m_from = DayValue("from", values.at("from"));
      if (values.count("to")) chart->m_to = DayValue("to", values.at("to"));
      return chart;
    }
    case task_kind::kNews: return std::make_unique<Npp_NewsParams>();
    case task_kind::kSysMessages: return std::make_unique<Npp_SysMsgParams>();
    case task_kind::kNewsStory: return std::make_unique<Npp_NewsStoryParams>(IntValue(values, "story", 0));
    case task_kind::kChatMessages: {
      const auto name = values.find("name");
      return std::make_unique<Npp_ChatParam>(IntValue(values, "room", 0), name == values.end() ? "" : name->second);
    }
    case task_kind::kChatUsers: return std::make_unique<Npp_ChatUsersParam>(IntValue(values, "room", 0));
    default: throw ParamError("unknown kind");
  }
}

// --- what a message carries ---

template <class T>
void TableText(ui::LPARAM lparam, bool dump, std::string& rows, std::vector<std::string>& lines) {
  // A null from TableOf prints as "refused", which keeps it apart from an empty table (0) and from
  // a message without a pointer ("null", set by DescribeData before this is called).
  const auto* table = view_msg::TableOf<T>(lparam);
  if (!table) {
    rows = "refused";
    return;
  }
  rows = std::to_string(table->size());
  if (dump)
    for (const T& record : *table) lines.push_back(record.dump());
}

// A chart's messages: the bars of WM_USER+100, the bytes of an archive
// download (WM_USER+211) and the address it fetches (WM_USER+214 when it
// answered, +212 when the reading ended); its other states carry nothing.
void ChartData(ui::UINT message, ui::LPARAM lparam, bool dump, std::string& rows, std::vector<std::string>& lines) {
  // Here lparam is a plain number and not a pointer, so it has to be printed before anything below
  // reads it as one. A value of 0 prints as 0, not as "null".
  if (message == view_msg::kDownloadBytes) {
    rows = std::to_string(lparam);
    return;
  }
  if (message == view_msg::kDownloadOpened || message == view_msg::kDownloadEnded) {
    const auto* request = view_msg::PayloadOf<view_msg::DownloadRequest>(lparam);
    rows = request ? request->url : "refused";
    return;
  }
  // For the remaining chart messages rows keeps the "-" that DescribeData put there before the
  // call.
  if (message != view_msg::kChartBars) return;
  if (lparam == 0) {
    rows = "null";
    return;
  }
  // Two things can be missing: ChartBarsOf may give null, and the pointer it leads to may be
  // empty. Both end as "refused".
  const auto* series = ChartBarsOf(lparam) ? ChartBarsOf(lparam)->get() : nullptr;
  if (!series) {
    rows = "refused";
    return;
  }
  const int count = series->count();
  rows = std::to_string(count);
  // dump is part of the loop's condition, so without --dump only the count is reported and no bar
  // is formatted.
  for (int i = 0; dump && i < count; ++i)
    lines.push_back(platform::text::FormatC("%s O=%.5f H=%.5f L=%.5f C=%.5f V=%d",
                                            series->dateTime(i).Format("%Y-%m-%d %H:%M:%S").c_str(),
                                            series->open(i), series->upperValue(i), series->lowerValue(i),
                                            series->close(i), series->volume(i)));
}

// For stores, which are walked by size() and at(). The text of an entry differs from store to
// store, so the caller passes a function for it, where TableText relies on each record's own
// dump().
template <class Store, class Line>
void StoreText(ui::LPARAM lparam, bool dump, std::string& rows, std::vector<std::string>& lines, Line line) {
  const auto* store = view_msg::PayloadOf<Store>(lparam);
  if (!store) {
    rows = "refused";
    return;
  }
  rows = std::to_string(store->size());
  if (dump)
    for (std::size_t i = 0; i < store->size(); ++i) lines.push_back(line(store->at(i)));
}

// A text that a message points to, one dump line per line of it.
void TextLines(const std::string& text, std::vector<std::string>& lines) {
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // getline cuts at the line feed only, so a text with CR LF ends would leave a carriage return
    // on each line. Empty lines inside the text are kept, and a line feed at the very end adds no
    // further line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
}

// What the messages that carry no table of records point to: a new system
// message for the main window, a story's text, a tick's time and prices.
// Lines only with --dump.
bool DescribeOther(int kind, ui::UINT message, ui::LPARAM lparam, bool dump, std::vector<std::string>& lines) {
  // Both conditions are needed: kNone is the kind of the main window, and a view of another kind
  // that gets this message number goes on to the checks below and to its own table or store.
  if (message == view_msg::kSysMessage && kind == task_kind::kNone) {
    const auto* notice = view_msg::PayloadOf<view_msg::SysMessageNotice>(lparam);
    if (dump && notice) lines.push_back(notice->time + " " + notice->text);
    // True says the message has been dealt with, also when nothing was added because dump is off
    // or the payload was null. DescribeData then stops, and rows stays "-".
    return true;
  }
  if (message == view_msg::kNewsStory) {
    const auto* text = view_msg::PayloadOf<std::string>(lparam);
    if (dump && text) TextLines(*text, lines);
    return true;
  }
  // Tested by kind and not by message number, so whatever reaches this point for a tick view is
  // read as prices. Connection changes, the two chat notices and a null lparam have already been
  // sorted out by DescribeData.
  if (kind == task_kind::kTick) {
    const auto* tick = view_msg::PayloadOf<view_msg::TickPrices>(lparam);
    if (dump && tick)
      lines.push_back(tick->time.Format("%Y-%m-%d %H:%M:%S") +
                      platform::text::FormatC(" %.5f %.5f", tick->bid, tick->ask));
    return true;
  }
  return false;
}

// The table or store behind lparam, by the kind of the view and the
// message; "-" for what is not a table of records.
void DescribeData(int kind, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam, bool dump, std::string& rows,
                  std::vector<std::string>& lines) {
  using namespace QueryResponse;
  rows = "-";
  // The order of these tests matters. Charts come first because their lparam can be a plain
  // number, then the messages that are told by w alone, then null, and only after that is lparam
  // read as a pointer to a table or store.
  if (kind == task_kind::kChart) return ChartData(message, lparam, dump, rows, lines);
  // These leave before the null test, so that their line reads rows=- and not rows=null.
  if (message == view_msg::kConnectionChanged || message == view_msg::kChatRoomClosed ||
      message == view_msg::kChatBanned)
    return;
  if (lparam == 0) {
    rows = "null";
    return;
  }
  if (DescribeOther(kind, message, lparam, dump, lines)) return;
  // The kind the view has at this moment chooses the record type, not the message number. Since
  // reattach can change a view's kind, the window loads it anew for each message.
  switch (kind) {
    case task_kind::kNews:
      return StoreText<NewsStore>(lparam, dump, rows, lines, [](const NewsEntry& e) {
        return "id=" + std::to_string(e.id) + " state=" + std::to_string(e.state) + " " +
               e.time.Format("%Y-%m-%d %H:%M:%S") + " " + e.header;
      });
    case task_kind::kSysMessages:
      return StoreText<SysMessageStore>(lparam, dump, rows, lines, [](const SysMessageEntry& e) {
        return "id=" + std::to_string(e.id) + " " + e.time.Format("%Y-%m-%d %H:%M:%S") + " " + e.contents;
      });
    case task_kind::kChatMessages: return TableText<CHAT_MESSAGE>(lparam, dump, rows, lines);
    case task_kind::kRates: return TableText<TICK>(lparam, dump, rows, lines);
    case task_kind::kSettled: return TableText<SETTLED>(lparam, dump, rows, lines);
    case task_kind::kTrades: return TableText<TRADES>(lparam, dump, rows, lines);
    case task_kind::kPendingOrders: return TableText<GTC>(lparam, dump, rows, lines);
    case task_kind::kOrdersHistory: return TableText<HISTORY>(lparam, dump, rows, lines);
    case task_kind::kPositionReview: return TableText<POSITION_REVIEW>(lparam, dump, rows, lines);
    case task_kind::kAccount: return TableText<ACCOUNT_STATE>(lparam, dump, rows, lines);
    case task_kind::kChatUsers: return TableText<CHAT_USER>(lparam, dump, rows, lines);
    default: return;
  }
}

// --- the run ---

class Printer {
 public:
  // Called from the script's thread and from the window loop. Text and line feed go out in one
  // call under the lock, so two lines do not run into each other, and the flush lets a reader at
  // the other end of a pipe see each line at once. A group of lines is not held together: another
  // thread's line can come between a message and its dump.
  void Line(const std::string& line) {
    std::lock_guard lock(m_lock);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex m_lock;
};

// The chat rows a view was shown, each once, by its message number: a
// room's task sends its whole table every time, and a row matters once, as
// it first shows (with the time since the script began).
struct ChatRows {
  // Guards both fields below: the window loop adds rows while the script's thread lists or counts
  // them.
  std::mutex lock;
  // Being a map, it makes chat-rows list the earlier rows by message number and not by the order
  // in which they arrived.
  std::map<int, std::string> shown;  // message number -> its chat-row line
  bool printing = false;             // chat-rows VIEW was given
};

// One window of the script with what it was last attached to. kind, received and rows are shared
// with the window's callback, which holds its own references; params and handle are used by the
// script's thread alone.
struct ProbeView {
  int number = 0;
  std::shared_ptr<std::atomic<int>> kind;      // read by the window on its loop
  std::shared_ptr<std::atomic<int>> received;  // messages so far
  std::shared_ptr<ChatRows> rows;              // of a chat view
  // detach, refresh and reattach build the view's key again from these and the kind, so both must
  // stay what the manager was last given.
  std::unique_ptr<Npp_TaskParams> params;  // of its last attach
  ui::WindowHandle handle = ui::kNoWindow;
};

// Carries out the script's verbs on the calling thread while a message loop of its own takes what
// the data manager posts to the windows. The callbacks use only shared, locked or atomic state and
// members that are set before the first window is made. The manager, the clock and the printer are
// borrowed and must outlive this object, which the order of declarations in DmCommand provides.
class ScriptRun {
 public:
  ScriptRun(DataManager& manager, ManualDataClock* clock, bool dump, bool online, Printer& out)
      : m_manager(manager),
        m_clock(clock),
        m_dump(dump),
        m_online(online),
        m_out(out),
        m_loop(ui::ThreadMessageLoop::Start()) {}
  // After the data manager stopped: what was posted to the windows is
  // printed before they go.
  ~ScriptRun() {
    // The window callbacks capture this, so the loop has to end before the windows and the members
    // they print through go.
    m_loop->Stop();
    for (auto& [number, view] : m_views) ui::DestroyWindowHandle(view.handle);
    ui::DestroyWindowHandle(m_main);
  }

  // The main window has kind kNone, by which DescribeOther knows it for the system messages, and
  // no ChatRows, so the callback skips the chat branch for it.
  ui::WindowHandle MakeMainWindow() {
    m_main = MakeWindow("main", std::make_shared<std::atomic<int>>(task_kind::kNone),
                        std::make_shared<std::atomic<int>>(0), nullptr);
    return m_main;
  }

  // One script line; false with the reason for a bad one.
  bool Execute(const std::vector<std::string>& words, std::string& error);

 private:
  // The callback holds the shared pointers themselves and no pointer to a ProbeView: Attach makes
  // the window while the view is still a local object, and only afterwards moves it into m_views.
  ui::WindowHandle MakeWindow(const std::string& name, std::shared_ptr<std::atomic<int>> kind,
                              std::shared_ptr<std::atomic<int>> received, std::shared_ptr<ChatRows> chatRows) {
    return ui::CreateWindowHandle(m_loop, [this, name, kind, received, chatRows](
                                              ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam) -> ui::LRESULT {
      std::string rows;
      std::vector<std::string> lines;
      DescribeData(kind->load(), message, wparam, lparam, m_dump, rows, lines);
      m_out.Line("view=" + name + " msg=WM_USER+" + std::to_string(message - ui::WM_USER) +
                 " w=" + std::to_string(wparam) + " rows=" + rows);
      for (const std::string& line : lines) m_out.Line("  " + line);
      if (chatRows && kind->load() == task_kind::kChatMessages && message == view_msg::kChatMessages)
        NoteChatRows(name, *chatRows, lparam);
      // Counted after the lines are printed, so when await sees its count reached, the output of
      // those messages is already there.
      ++*received;
      // A connection change with any state but kReconnecting is taken as the end of a round. Like
      // the count above it follows the printing, so a script that goes on after await-reconnect
      // finds the line already out.
      if (message == view_msg::kConnectionChanged && wparam != view_msg::kReconnecting) ++*m_roundsEnded;
      return 1;
    });
  }
  // The rows of a room's table not shown before: each noted once, printed
  // when the view's rows are watched.
  void NoteChatRows(const std::string& view, ChatRows& rows, ui::LPARAM lparam) {
    const auto* table = view_msg::TableOf<QueryResponse::CHAT_MESSAGE>(lparam);
    if (!table) return;
    // Taken once for the whole table, so rows that first show together carry the same at= time.
    const long long at = MsSinceStart();
    std::lock_guard guard(rows.lock);
    for (const QueryResponse::CHAT_MESSAGE& row : *table) {
      if (rows.shown.count(row.b)) continue;
      const std::string line = "chat-row view=" + view + " b=" + std::to_string(row.b) +
                               " at=" + std::to_string(at) + "ms time=" + row.time.Format("%H:%M:%S") +
                               " nick=\"" + probe::PrintableText(row.nick) + "\" text=\"" +
                               probe::PrintableText(row.message) + "\"";
      // Kept also while nothing is printed, so a chat-rows given later can still list the row with
      // the time it first showed.
      rows.shown.emplace(row.b, line);
      if (rows.printing) m_out.Line(line);
    }
  }
  // Real time, also under --manual-clock, which moves only the clock the data manager was given.
  long long MsSinceStart() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count();
  }
  // The pointer returned stays good while other views are added, because a std::map does not move
  // its elements and no verb erases one. On failure error is filled in, and callers test
  // error.empty() so that this reason is not replaced by their usage text.
  ProbeView* FindView(const std::string& word, std::string& error) {
    const auto number = platform::text::ParseInt(word);
    const auto it = number ? m_views.find(static_cast<int>(*number)) : m_views.end();
    if (it == m_views.end()) {
      error = "no view '" + word + "'";
      return nullptr;
    }
    return &it->second;
  }
  bool Attach(const std::vector<std::string>& words, bool reattach, std::string& error);
  // subscribe ID[,ID...]: the instruments' rates, as a rates board asks
  // for them.
  bool Subscribe(const std::string& list, std::string& error) {
    std::vector<int> ids;
    try {
      ids = IdList(list);
    } catch (const ParamError& e) {
      error = e.what();
      return false;
    }
    // The whole list has been read by now, so a bad id in the middle refuses the line before a
    // single instrument is subscribed. One Publish then follows for all of them.
    for (int id : ids) RateSubscriptionManager::instance().Subscribe(id, false);
    // Within the session's own time-out: a lost reply does not hold the
    // script for the profile's 100 s.
    RateSubscriptionManager::instance().Publish(g_timeoutMs);
    return true;
  }
  // send N [PARAM...]: a numbered query as a dialog sends it, waited for.
  // Once it went out, the request id its connection gave it: what only
  // that connection knows, for a check that plants a frame under it.
  bool Send(const std::vector<std::string>& words) {
    CCommand<ctRequest, cmdTransparent> query;
    // Relies on Execute, which calls Send only when the second word reads as a number; the
    // optional would be empty otherwise.
    query.SetQueryNumber(static_cast<std::uint32_t>(*platform::text::ParseInt(words[1])));
    for (std::size_t i = 2; i < words.size(); ++i) query.AddParam(words[i]);
    const auto sent = [&] { m_out.Line("send " + words[1] + ": id=" + std::to_string(query.GetRequestId())); };
    std::unique_ptr<CCommand<>> reply(SessionManager::Global().Request(&query, kSendTimeoutMs, false, sent));
    // A null reply stays null through the cast, and a reply of another type gives null too: it
    // prints its own status with records=0.
    const auto* result = dynamic_cast<const QueryResultCommand*>(reply.get());
    // Only silence counts as failed. A reply with an error status is still an answer, and in both
    // cases the step returns true, so the script goes on.
    if (!reply) ++m_failed;
    m_out.Line("send " + words[1] + ": " +
               (reply ? "status=" + std::to_string(reply->GetStatus()) +
                            " records=" + std::to_string(result ? result->GetRecordCount() : 0)
                      : std::string("no reply")));
    return true;
  }
  static constexpr int kSendTimeoutMs = 100000;
  bool ChatPost(const std::vector<std::string>& words, std::string& error);
  bool ChatRowsStep(const std::vector<std::string>& words, std::string& error);
  bool AwaitRows(const std::vector<std::string>& words, std::string& error);
  void Counts();

  DataManager& m_manager;
  ManualDataClock* m_clock;  // null with the real clock
  bool m_dump;
  bool m_online;
  bool m_instrumentsAsked = false;
  Printer& m_out;
  std::shared_ptr<ui::ThreadMessageLoop> m_loop;
  std::map<int, ProbeView> m_views;
  // Only grows, and views stay in m_views after detach and destroy, so a number in the output
  // means the same window for the whole run.
  int m_next = 1;
  ui::WindowHandle m_main = ui::kNoWindow;
  // The watchdog's rounds whose end the main window has handled (printed).
  std::shared_ptr<std::atomic<int>> m_roundsEnded = std::make_shared<std::atomic<int>>(0);
  const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
  int m_failed = 0;  // the script's own requests that got no reply
};

// chat-post ROOM TEXT... | chat-post ROOM hex=BYTES: the line through the
// chat's own query 2006, as the session's chat user (logged on to the chat
// first when it is not yet).
bool ScriptRun::ChatPost(const std::vector<std::string>& words, std::string& error) {
  const auto room = words.size() >= 3 ? platform::text::ParseInt(words[1]) : std::nullopt;
  if (!room) {
    error = "chat-post ROOM TEXT... | chat-post ROOM hex=BYTES";
    return false;
  }
  std::string text;
  // rfind from position 0 is a starts-with test. The form counts only when it is the single word
  // after the room: "hex=41" posts the letter A, while "hex=41 x" is posted as typed.
  if (words.size() == 3 && words[2].rfind("hex=", 0) == 0) {
    const auto bytes = platform::text::FromHex(words[2].substr(4));
    if (!bytes || bytes->empty() || bytes->find('\0') != std::string::npos) {
      error = "hex= wants pairs of hexadecimal digits, no 00";
      return false;
    }
    // The bytes are read as Windows-1251, so hex=C0 posts the Cyrillic capital letter A.
    text = platform::text::FromCp1251(*bytes);
  } else {
    // The line was split at blanks before it came here, so several blanks in a row within the text
    // are posted as one.
    for (std::size_t i = 2; i < words.size(); ++i) text += (i > 2 ? " " : "") + words[i];
  }
  ChatSession& chat = ChatSession::Global();
  // Without the GUI's runner the logon asks on this thread and tells at once.
  bool in = chat.chatUserId() != 0;
  // The callback writes to a local variable by reference, so this depends on its being called
  // before logon returns.
  if (!in) chat.logon(false, [&in](bool ok) { in = ok; });
  if (!in) {
    // The last failure tells silence from a refusal: kNone means an answer came and the user is
    // simply not in the chat, anything else counts as failed. Either way it is a result to print
    // and not a bad script line, hence the true below.
    const bool answered = SessionManager::LastRequestFailure() == RequestFailure::kNone;
    if (!answered) ++m_failed;
    m_out.Line("chat-post " + words[1] + ": " + (answered ? "not in the chat" : "no reply"));
    return true;
  }
  const bool sent = chat::SendChatMessage(static_cast<int>(*room), 0, text);
  // A sent line needs no look at the last failure. An unsent one is "refused" when an answer came
  // and "no reply" when none did, and only the latter adds to the failed count.
  const bool answered = sent || SessionManager::LastRequestFailure() == RequestFailure::kNone;
  if (!answered) ++m_failed;
  m_out.Line("chat-post " + words[1] + ": " + (sent ? "sent" : answered ? "refused" : "no reply"));
  return true;
}

// chat-rows VIEW: the chat rows the view was shown so far, and from now on
// each new one as it shows.
bool ScriptRun::ChatRowsStep(const std::vector<std::string>& words, std::string& error) {
  ProbeView* view = words.size() == 2 ? FindView(words[1], error) : nullptr;
  if (!view || !view->rows) {
    if (error.empty()) error = "chat-rows VIEW (a chat view)";
    return false;
  }
  // Held over both the switch and the listing, so each row is printed once: a row noted before is
  // in the list, and one that arrives meanwhile waits for the lock and then finds printing set.
  // The printer's lock is taken inside this one, here as in NoteChatRows; a path that took them
  // the other way round could deadlock.
  std::lock_guard guard(view->rows->lock);
  view->rows->printing = true;
  for (const auto& [number, line] : view->rows->shown) m_out.Line(line);
  return true;
}

// await-rows VIEW COUNT [MS]: until the view has shown COUNT chat rows (MS,
// by default 30000, at most); prints how many it showed.
bool ScriptRun::AwaitRows(const std::vector<std::string>& words, std::string& error) {
  ProbeView* view = words.size() == 3 || words.size() == 4 ? FindView(words[1], error) : nullptr;
  // count stays -1 when the view was not found or the number of words is wrong, so the one test
  // below covers these as well as a bad COUNT or MS.
  long long count = -1, ms = 30000;
  if (view && view->rows) {
    count = platform::text::ParseInt(words[2]).value_or(-1);
    if (words.size() == 4) ms = platform::text::ParseInt(words[3]).value_or(-1);
  }
  if (count < 0 || ms < 0) {
    if (error.empty()) error = "await-rows VIEW COUNT [MS] (a chat view)";
    return false;
  }
  // Holds the lock just long enough to read the size, so the window loop can add rows between two
  // looks.
  const auto shown = [&] {
    std::lock_guard guard(view->rows->lock);
    return static_cast<long long>(view->rows->shown.size());
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (shown() < count && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Running out of time is a result here and not an error: "3 of 5 shown" is printed and the
  // script goes on, whereas await ends the script when its time is up.
  m_out.Line("rows view=" + words[1] + ": " + std::to_string(shown()) + " of " + std::to_string(count) + " shown");
  return true;
}

// counts: what went wrong so far.
void ScriptRun::Counts() {
  // failed covers the script's own send and chat-post steps; the other three numbers are kept by
  // the session manager and the data manager.
  m_out.Line("counts: failed=" + std::to_string(m_failed) +
             " lost=" + std::to_string(SessionManager::Global().LostFrames()) +
             " reconnects=" + std::to_string(m_manager.ReconnectCount()) +
             " catch-ups=" + std::to_string(m_manager.CatchUpCount()));
}

// attach KIND [NAME=VALUE...] [view=N] | reattach VIEW KIND [NAME=VALUE...]
bool ScriptRun::Attach(const std::vector<std::string>& words, bool reattach, std::string& error) {
  // The place of the KIND word: 1 in "attach chart", 2 in "reattach 3 chart". The NAME=VALUE words
  // start right after it.
  const std::size_t kindAt = reattach ? 2 : 1;
  if (words.size() <= kindAt) {
    error = reattach ? "reattach VIEW KIND [NAME=VALUE...]" : "attach KIND [NAME=VALUE...]";
    return false;
  }
  // View, kind and parameters are all checked before a window is made or the manager is called, so
  // a refused line leaves the run as it was.
  ProbeView* old = reattach ? FindView(words[1], error) : nullptr;
  if (reattach && !old) return false;
  const auto kind = ParseKind(words[kindAt]);
  if (!kind) {
    error = "unknown kind '" + words[kindAt] + "'";
    return false;
  }
  Values values;
  for (std::size_t i = kindAt + 1; i < words.size(); ++i) {
    const auto eq = words[i].find('=');
    if (eq == std::string::npos) {
      error = "'" + words[i] + "' is not NAME=VALUE";
      return false;
    }
    // Cut at the first equals sign, so a value may contain more of them. When a name is given
    // twice, the last value holds.
    values[words[i].substr(0, eq)] = words[i].substr(eq + 1);
  }
  std::unique_ptr<Npp_TaskParams> params;
  try {
    params = MakeParams(*kind, values);
  } catch (const ParamError& e) {
    error = e.what();
    return false;
  }
  ProbeView* view = old;
  // attach with view=N uses an existing window again instead of making one, and its received count
  // and chat rows carry on. For reattach the view is already known here, so a view= among its
  // words is not looked at.
  if (!view && values.count("view")) {
    if (!(view = FindView(values.at("view"), error))) return false;
  }
  if (!view) {
    ProbeView fresh;
    fresh.number = m_next++;
    fresh.kind = std::make_shared<std::atomic<int>>(*kind);
    fresh.received = std::make_shared<std::atomic<int>>(0);
    fresh.rows = std::make_shared<ChatRows>();
    fresh.handle = MakeWindow(std::to_string(fresh.number), fresh.kind, fresh.received, fresh.rows);
    view = &m_views.emplace(fresh.number, std::move(fresh)).first->second;
  }
  // A history chart names its archives after the instrument: the list is
  // asked for once, as start-up does.
  const auto* chart = dynamic_cast<const Npp_ChartParams*>(params.get());
  if (chart && chart->m_isHistorical && m_online && !m_instrumentsAsked) {
    // Set before the loading, so even if that brings nothing the next history chart does not ask
    // again. Offline the list is not asked for at all.
    m_instrumentsAsked = true;
    ClientData::instance().Instruments().LoadFromServer(SessionManager::Global());
  }
  ViewTaskKey key(*params, *kind);
  if (reattach) {
    // The old key is built from the view's last params and kind, which is why both are overwritten
    // only after this call.
    m_manager.Reattach(view->handle, std::move(key), view->handle, ViewTaskKey(*view->params, view->kind->load()));
  } else {
    m_manager.Attach(view->handle, std::move(key));
  }
  view->kind->store(*kind);
  view->params = std::move(params);
  m_out.Line(std::string(reattach ? "reattach" : "attach") + " view=" + std::to_string(view->number) +
             " kind=" + std::to_string(*kind) + " (" + KindText(*kind) + ")");
  return true;
}

// words must hold at least one word; DmCommand skips empty lines before calling. False stands for
// a bad line and also for a wait that ran out of time, and either one ends the script.
bool ScriptRun::Execute(const std::vector<std::string>& words, std::string& error) {
  const std::string& verb = words[0];
  // Empty for a missing word as well as for one that is not a number, so each verb needs a single
  // test for both.
  const auto number = [&](std::size_t i) { return i < words.size() ? platform::text::ParseInt(words[i]) : std::nullopt; };
  if (verb == "attach") return Attach(words, false, error);
  if (verb == "reattach") return Attach(words, true, error);
  if (verb == "detach" || verb == "refresh" || verb == "destroy") {
    ProbeView* view = words.size() == 2 ? FindView(words[1], error) : nullptr;
    if (!view) {
      if (error.empty()) error = verb + " VIEW";
      return false;
    }
    if (!view->params) {
      error = "view " + words[1] + " has no key";
      return false;
    }
    // detach and refresh hand the manager a copy of the key built again from the last attach.
    // destroy has no use for it: it takes the window down without a Detach.
    const ViewTaskKey key(*view->params, view->kind->load());
    if (verb == "detach")
      m_manager.Detach(view->handle, key.Clone());
    else if (verb == "refresh")
      m_manager.Refresh(key.Clone());
    else
      ui::DestroyWindowHandle(view->handle);
    return true;
  }
  if (verb == "refresh-all" || verb == "reset-all") {
    if (verb == "refresh-all")
      m_manager.RefreshAll();
    else
      m_manager.ResetAll();
    return true;
  }
  if (verb == "wait") {
    const auto ms = number(1);
    if (!ms || *ms < 0) {
      error = "wait MS";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(*ms));
    return true;
  }
  if (verb == "await") {
    ProbeView* view = words.size() == 3 ? FindView(words[1], error) : nullptr;
    // COUNT is measured from the making of the view, since received is not set back: after "await
    // 1 3", waiting for two further messages is "await 1 5".
    const auto count = number(2);
    if (!view || !count) {
      if (error.empty()) error = "await VIEW COUNT";
      return false;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (view->received->load() < *count) {
      if (std::chrono::steady_clock::now() > end) {
        error = "view " + words[1] + " got " + std::to_string(view->received->load()) + " messages in 30 s";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  if (verb == "await-reconnect") {
    // Until N of the watchdog's rounds have ended since the start, as the
    // main window saw them. The clock moves past the limit only while fewer
    // have begun: a reply dispatched late on a slow machine counts as
    // activity and puts the watchdog's time off, it does not lose the
    // reconnect.
    const auto count = number(1);
    if (!m_clock || !count || *count < 1) {
      error = m_clock ? "await-reconnect COUNT" : "await-reconnect needs --manual-clock";
      return false;
    }
    const auto wanted = static_cast<std::uint64_t>(*count);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (static_cast<std::uint64_t>(m_roundsEnded->load()) < wanted) {
      if (std::chrono::steady_clock::now() > end) {
        error = std::to_string(m_roundsEnded->load()) + " reconnect(s) ended within 60 s";
        return false;
      }
      // The count is read again after the wait because the pass just finished may itself have
      // begun the missing round, and then the clock must stay where it is. Otherwise it moves one
      // second past the limit: with a limit of 5000 ms it advances by 6000.
      if (m_manager.ReconnectCount() < wanted && m_manager.WaitForPass(60000) &&
          m_manager.ReconnectCount() < wanted)
        m_clock->AdvanceMs(m_manager.ReconnectLimitMs() + 1000);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  if (verb == "sync") {
    if (!m_manager.WaitForPass(60000)) {
      error = "the data manager did not finish a pass within 60 s";
      return false;
    }
    return true;
  }
  if (verb == "reconnects") {
    m_out.Line("reconnects=" + std::to_string(m_manager.ReconnectCount()));
    return true;
  }
  if (verb == "tasks") {
    std::string line = "tasks=" + std::to_string(m_manager.TaskCount());
    for (const std::string& name : m_manager.TaskNames()) line += " " + name;
    m_out.Line(line);
    return true;
  }
  if (verb == "advance") {
    const auto seconds = number(1);
    if (!m_clock || !seconds || *seconds < 0) {
      error = m_clock ? "advance SECONDS" : "advance needs --manual-clock";
      return false;
    }
    m_clock->AdvanceSeconds(static_cast<std::uint64_t>(*seconds));
    return true;
  }
  // Changes only the flag; the session's connection is neither closed nor opened by this step.
  if (verb == "online" && words.size() == 2 && (words[1] == "on" || words[1] == "off")) {
    g_online = words[1] == "on";
    return true;
  }
  if (verb == "subscribe" && words.size() == 2) return Subscribe(words[1], error);
  if (verb == "send" && number(1)) return Send(words);
  if (verb == "chat-user" && number(1)) {
    ChatSession::Global().setChatUserId(static_cast<std::int32_t>(*number(1)));
    return true;
  }
  if (verb == "chat-post") return ChatPost(words, error);
  if (verb == "chat-rows") return ChatRowsStep(words, error);
  if (verb == "await-rows") return AwaitRows(words, error);
  if (verb == "counts" && words.size() == 1) {
    Counts();
    return true;
  }
  if (verb == "chat-order" && words.size() == 2 && (words[1] == "top" || words[1] == "bottom")) {
    ChatSession::Global().setLatestOnTop(words[1] == "top");
    return true;
  }
  // Also reached by a known verb whose words do not fit its test above: "send" without a number is
  // reported as an unknown command.
  error = "unknown command '" + verb + "'";
  return false;
}

// Everything from the first # on is dropped; without one, find gives npos and substr keeps the
// whole line. Blank and comment lines give no words. A chat text that must contain a # has to go
// through hex=, as byte 23.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line.substr(0, line.find('#')));
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

int DmCommand(const probe::Args& args) {
  // Positional has to know which options take a value, or the path after --script would count as a
  // stray word and end in the usage text. A new option with a value must be added here too.
  std::vector<std::string> valued = probe::kSessionOptions;
  valued.push_back("--script");
  valued.push_back("--charts");
  valued.push_back("--dde");
  valued.push_back("--reconnect-after");
  if (!probe::Positional(args, valued).empty()) return probe::Usage("dm");
  const std::string scriptPath = probe::Option(args, "--script", "-");
  std::ifstream file;
  if (scriptPath != "-") {
    file.open(scriptPath);
    if (!file) {
      std::fprintf(stderr, "corvant-probe: cannot read %s\n", scriptPath.c_str());
      return 2;
    }
  }
  std::istream& script = scriptPath == "-" ? std::cin : file;

  const std::string charts = probe::Option(args, "--charts", "");
  if (!charts.empty()) {
    // A copy is changed and made current only after the address was accepted, so a refused one
    // leaves the folders untouched.
    WebFolders folders = WebFolders::Current();
    if (!folders.SetChartsFolder(charts)) {
      std::fprintf(stderr, "corvant-probe: --charts wants an http(s) address ending in /charts/\n");
      return 2;
    }
    WebFolders::SetCurrent(folders);
  }
  const bool offline = probe::HasFlag(args, "--offline");
  // The table caches are the login's, also offline.
  SetCacheLogin(probe::Option(args, "--login", ""));
  probe::SessionOptions options;
  if (!offline) {
    if (!probe::ReadSessionOptions(args, options)) return 2;
    if (!probe::LogOn(args)) {
      SessionManager::Global().Disconnect();
      return 1;
    }
  }
  g_online = !offline;
  // Offline the options were not read, so this is the default time-out of SessionOptions.
  g_timeoutMs = options.timeoutMs;

  std::shared_ptr<ManualDataClock> manual =
      probe::HasFlag(args, "--manual-clock") ? std::make_shared<ManualDataClock>() : nullptr;
  // One clock under two types: the manager sees it as a DataClock, while the script keeps the
  // manual type to be able to move it. Without the flag manual is null, which advance and
  // await-reconnect test for.
  std::shared_ptr<DataClock> clock = manual ? std::shared_ptr<DataClock>(manual) : SystemDataClock();
  Printer out;
  int status = 0;
  {
    // The order of declarations fixes the order of the end: run goes before manager, so the
    // windows are taken down while the manager, already shut down, still exists. out stands
    // outside the block because the loop prints to it until run is gone.
    DataManager manager(clock);
    ScriptRun run(manager, manual.get(), probe::HasFlag(args, "--dump"), !offline, out);
    const SessionReconnector reconnector{options.address, options.port, options.timeoutMs,
                                         options.login,   options.password, options.mode};
    // Captured by value, so the manager can call it at any later time without depending on the
    // local object. Offline no reconnector is set.
    if (!offline) manager.SetReconnector([reconnector] { return reconnector.Reconnect(SessionManager::Global()); });
    // A silence of minutes in seconds, for the checks of the watchdog.
    if (const long long ms = probe::IntOption(args, "--reconnect-after", 0); ms > 0)
      manager.SetReconnectLimitMs(static_cast<std::uint64_t>(ms));
    manager.AddBuiltinTasks(run.MakeMainWindow());
    // The DDE quote server over this run's rates, with its topics from the
    // instruments list, which is asked for first as at start-up.
    std::unique_ptr<DdeQuoteService> dde;
    if (const std::string socket = probe::Option(args, "--dde", ""); !socket.empty()) {
      if (!offline) ClientData::instance().Instruments().LoadFromServer(SessionManager::Global());
      ClientData::instance().Instruments().ServeTickPips();  // the rates' prices need the pip sizes
      // The function given to the server refers to manager, so the server must end first: it is
      // stopped before Shutdown, and dde, declared after manager, is also destroyed before it.
      dde = std::make_unique<DdeQuoteService>(ClientData::instance().Instruments(),
                                              [&manager](int id, double& bid, double& ask) {
                                                return manager.GetKnownBidAsk(id, bid, ask);
                                              });
      std::string error;
      if (!dde->Start(socket, &error)) {
        std::fprintf(stderr, "corvant-probe: no DDE: %s\n", error.c_str());
        // The script still runs without the DDE server; only the exit status tells of it, unless a
        // bad script line replaces it with 2.
        status = 1;
      } else {
        out.Line("dde=" + socket + " topics=" + std::to_string(ClientData::instance().Instruments().GetCount()));
      }
    }
    // Started only now, when the reconnector, the silence limit, the built-in tasks and the DDE
    // server have been set up. The script's own views are attached while it runs.
    manager.Start();
    std::string line;
    // Counts blank and comment lines too, so the number in an error message is the line's place in
    // the script.
    for (int number = 1; std::getline(script, line); ++number) {
      const std::vector<std::string> words = Words(line);
      if (words.empty()) continue;
      std::string error;
      if (!run.Execute(words, error)) {
        std::fprintf(stderr, "corvant-probe: line %d: %s\n", number, error.c_str());
        status = 2;
        // Leaves only the loop: after a bad line the last pass, the task count and the orderly
        // shutdown below still take place.
        break;
      }
    }
    // Gives the last steps of the script a pass before the tasks are counted. The result is not
    // used: after 60 seconds the run is wound up all the same.
    manager.WaitForPass(60000);
    out.Line("tasks=" + std::to_string(manager.TaskCount()));
    if (dde) dde->Stop();
    // Must come before run is destroyed at the end of the block: its destructor counts on a
    // stopped manager, so that messages already posted are printed and no new ones follow.
    manager.Shutdown();
    // The history charts' downloads and cache reads end with their charts.
    HistoryDownloadTask::Alive().waitForNone(60000);
    BarsRetrieveThread::Alive().waitForNone(60000);
  }
  SessionManager::Global().Disconnect();
  return status;
}

// The compiler joins neighbouring string literals, so PROBE_SESSION_OPTIONS must itself expand to
// a literal; the usage text is one string.
PROBE_COMMAND("dm",
              PROBE_SESSION_OPTIONS
              " [--script FILE] [--manual-clock] [--offline] [--dump] [--charts URL] [--dde SOCKET] [--reconnect-after MS]"
              "   (the data manager driven by a script: one line per message a view is sent; --dde serves its quotes; "
              "--reconnect-after: the watchdog's limit of silence; see docs/probe.md)",
              DmCommand);

}  // namespace
