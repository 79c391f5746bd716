#pragma once
// The messages the data tasks send to their view windows, and the typed
// envelope every payload crosses in.
//
// A payload never crosses as a bare pointer: the sender wraps it in an
// Envelope on its own stack that names the payload's type, and lparam points
// to the envelope. The receiver asks for the type it expects (PayloadOf<T>,
// TableOf<T>) and gets null, with a line in the log, when the window was
// sent something else, so a sender and a receiver that disagree fail safely
// instead of reading one table as another. Sends block (platform/ui), so the
// envelope and its payload are valid for the whole call and never after it:
// a receiver copies what it keeps. Payloads are never posted.
//
// wparam is 1 for the first delivery to a newly attached window and 0 for
// updates (unless a message says otherwise). After a refused reply a window
// may get lparam 0 (PayloadOf gives null, without a log line) and must
// ignore it.
//
// This is the only file that turns an lparam into a pointer
// (tests/tools/code_layout.sh checks it).
#include <string>
#include <typeinfo>

#include "foundation/ole_date_time.h"
#include "platform/ui/program_messages.h"
#include "platform/ui/window_messages.h"

template <class T>
class Npp_Table;

namespace view_msg {

using platform::ui::LPARAM;
using platform::ui::LRESULT;
using platform::ui::UINT;
using platform::ui::WM_USER;
using platform::ui::WPARAM;

// The messages themselves, their numbers and payloads, are listed with
// every other message of the program in platform/ui/program_messages.h.
using platform::ui::msg::kAccountState;
using platform::ui::msg::kBlockRequested;
using platform::ui::msg::kChartBars;
using platform::ui::msg::kChatBanned;
using platform::ui::msg::kChatMessages;
using platform::ui::msg::kChatRoomClosed;
using platform::ui::msg::kChatUsers;
using platform::ui::msg::kConnectionChanged;
using platform::ui::msg::kReconnecting;
using platform::ui::msg::kDownloadBytes;
using platform::ui::msg::kDownloadFinished;
using platform::ui::msg::kDownloadsDone;
using platform::ui::msg::kHistoryComplete;
using platform::ui::msg::kHistoryDetached;
using platform::ui::msg::kImportEnded;
using platform::ui::msg::kImportStarted;
using platform::ui::msg::kNewsHeadlines;
using platform::ui::msg::kNewsStory;
using platform::ui::msg::kPendingOrders;
using platform::ui::msg::kSysMessage;
using platform::ui::msg::kTable;
using platform::ui::msg::kTrades;

// The tick view's latest tick of its instrument.
struct TickPrices {
  OleDateTime time;
  double bid = 0;
  double ask = 0;
};

// One new system message, for the main window's status line.
struct SysMessageNotice {
  std::string text;
  std::string time;  // "YYYY-MM-DD HH:MM"
};

// What lparam points to: a payload and the name of its type.
class Envelope {
 public:
  template <class T>
  explicit Envelope(const T& payload) : m_type(&typeid(T)), m_payload(&payload) {}
  Envelope(const Envelope&) = delete;
  Envelope& operator=(const Envelope&) = delete;

  // The lparam to send or to hand to a window procedure; valid while this
  // envelope lives.
  LPARAM lparam() const { return reinterpret_cast<LPARAM>(this); }

  // The payload if it is a T, else null (and a log line naming both types).
  template <class T>
  const T* get() const {
    if (*m_type == typeid(T)) return static_cast<const T*>(m_payload);
    LogKindMismatch(*m_type, typeid(T));
    return nullptr;
  }

 private:
  static void LogKindMismatch(const std::type_info& sent, const std::type_info& expected);

  const std::type_info* m_type;
  const void* m_payload;
};

// The payload of a message: null for lparam 0 or for another type.
template <class T>
const T* PayloadOf(LPARAM lparam) {
  if (lparam == 0) return nullptr;
  return reinterpret_cast<const Envelope*>(lparam)->get<T>();
}

template <class Record>
const Npp_Table<Record>* TableOf(LPARAM lparam) {
  return PayloadOf<Npp_Table<Record>>(lparam);
}

// Sends the payload in an envelope (lparam 0 for a null payload); returns
// what the window returned.
template <class T>
LRESULT Send(platform::ui::WindowHandle view, UINT message, WPARAM wparam, const T* payload) {
  if (!payload) return platform::ui::SendMessage(view, message, wparam, 0);
  const Envelope envelope(*payload);
  return platform::ui::SendMessage(view, message, wparam, envelope.lparam());
}

// A task's table: wparam 1 on the first delivery to the window, else 0. A
// null table (after a refused reply) goes as lparam 0.
template <class Record>
LRESULT SendTable(platform::ui::WindowHandle view, UINT message, bool first, const Npp_Table<Record>* table) {
  return Send(view, message, first ? 1 : 0, table);
}
template <class Record>
LRESULT SendTable(platform::ui::WindowHandle view, UINT message, bool first, const Npp_Table<Record>& table) {
  return Send(view, message, first ? 1 : 0, &table);
}

}  // namespace view_msg
