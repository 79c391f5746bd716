#pragma once
// The messages the data tasks send to their view windows. lparam points to
// the task's table or store, owned by the task and valid only during the
// call; wparam is 1 for the first delivery to a newly attached window and 0
// for updates (unless a message says otherwise). After a refused reply a
// window may get a null lparam and must ignore it.
#include "platform/ui/window_messages.h"

namespace view_msg {

using platform::ui::UINT;
using platform::ui::WM_USER;

inline constexpr UINT kChartBars = WM_USER + 100;
// Rates, settled trades, orders history, position review, ticks.
inline constexpr UINT kTable = WM_USER + 201;
inline constexpr UINT kNewsStory = WM_USER + 202;  // wparam: the story id
inline constexpr UINT kSysMessage = WM_USER + 203;
inline constexpr UINT kNewsHeadlines = WM_USER + 204;
inline constexpr UINT kAccountState = WM_USER + 205;
inline constexpr UINT kChatMessages = WM_USER + 206;
inline constexpr UINT kChatUsers = WM_USER + 207;
inline constexpr UINT kChatRoomClosed = WM_USER + 208;
inline constexpr UINT kChatBanned = WM_USER + 209;
inline constexpr UINT kTrades = WM_USER + 210;
// A history chart's download and completion states, sent to its windows
// (lparam 0 unless said otherwise).
inline constexpr UINT kDownloadBytes = WM_USER + 211;      // lparam: bytes one archive download received
inline constexpr UINT kDownloadFinished = WM_USER + 215;   // wparam: downloads still active
inline constexpr UINT kBlockRequested = WM_USER + 216;     // a missing block is asked of the server
inline constexpr UINT kHistoryComplete = WM_USER + 217;    // every block is there
inline constexpr UINT kImportStarted = WM_USER + 218;      // wparam: downloads active
inline constexpr UINT kImportEnded = WM_USER + 219;        // wparam: downloads active
inline constexpr UINT kDownloadsDone = WM_USER + 220;      // the bar cache is read again
inline constexpr UINT kHistoryDetached = WM_USER + 221;    // posted: the window left its task
inline constexpr UINT kPendingOrders = WM_USER + 226;
// Posted to the main window after the reconnect watchdog reconnected
// (wparam 1) or failed to (wparam 0), so that the window updates its title
// and connection indicator on its own thread.
inline constexpr UINT kConnectionChanged = WM_USER + 227;

}  // namespace view_msg
