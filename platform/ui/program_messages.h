#pragma once
// Every window message the program defines (WM_USER + n): who sends it to
// whom and what its parameters carry. This is the one place such a number
// is chosen (tests/tools/code_layout.sh refuses `WM_USER + n` anywhere
// else), so a sender and its receiver cannot drift apart: both name the
// constant below, and a value packed into a parameter is packed and
// unpacked by the pair of helpers beside it.
//
// "Envelope": lparam points to the typed envelope of
// data/tasks/view_messages.h holding the payload named; such a message is
// sent, never posted, and the payload is valid during the call only. Where
// nothing is said, wparam and lparam are 0. A number names one message per
// receiving window: the few that two windows use are marked so.
#include <bit>
#include <cstdint>

#include "platform/ui/window_messages.h"

namespace platform::ui::msg {

// ---- The data tasks to their windows (data/tasks/view_messages.h). wparam
// is 1 for the first delivery to a newly attached window, else 0; after a
// refused reply a window may get lparam 0.

// A chart's bars: envelope std::shared_ptr<const Gpp_BarSeries>.
inline constexpr UINT kChartBars = WM_USER + 100;
// A table view's table: envelope Npp_Table<record> (rates, settled trades,
// orders history, position review, query results); the tick view gets
// TickPrices. Also the debug output window's kOutputChanged below.
inline constexpr UINT kTable = WM_USER + 201;
// A news story: wparam the story id, envelope std::string (its text).
inline constexpr UINT kNewsStory = WM_USER + 202;
// A new system message: envelope SysMessageStore to the system messages
// view, SysMessageNotice to the main window.
inline constexpr UINT kSysMessage = WM_USER + 203;
inline constexpr UINT kNewsHeadlines = WM_USER + 204;  // envelope NewsStore
inline constexpr UINT kAccountState = WM_USER + 205;   // envelope Npp_Table<ACCOUNT_STATE>
inline constexpr UINT kChatMessages = WM_USER + 206;   // envelope its table
inline constexpr UINT kChatUsers = WM_USER + 207;      // envelope its table
inline constexpr UINT kChatRoomClosed = WM_USER + 208;
inline constexpr UINT kChatBanned = WM_USER + 209;
inline constexpr UINT kTrades = WM_USER + 210;         // envelope Npp_Table<TRADES>
inline constexpr UINT kPendingOrders = WM_USER + 226;  // envelope Npp_Table<GTC>
// Rates windows, before the cumulative table of a pass that took several
// messages: envelope Npp_Table<TICK>, all their ticks in arrival order.
inline constexpr UINT kFreshTicks = WM_USER + 229;
// Posted to the main window by the data manager: its reconnect rounds
// begin (wparam kReconnecting: not connected while they run), they
// reconnected (1) or failed (0); or the session was set up anew by another
// road (1).
inline constexpr UINT kConnectionChanged = WM_USER + 227;
inline constexpr WPARAM kReconnecting = 2;

// ---- A history chart's download and completion states, to its windows.
inline constexpr UINT kDownloadBytes = WM_USER + 211;     // lparam: bytes one archive download received
inline constexpr UINT kDownloadEnded = WM_USER + 212;     // envelope DownloadRequest; wparam: bytes received
inline constexpr UINT kDownloadOpened = WM_USER + 214;    // envelope DownloadRequest: its address answered
inline constexpr UINT kDownloadFinished = WM_USER + 215;  // wparam: downloads still active
inline constexpr UINT kBlockRequested = WM_USER + 216;    // a missing block is asked of the server
inline constexpr UINT kHistoryComplete = WM_USER + 217;   // every block is there
inline constexpr UINT kImportStarted = WM_USER + 218;     // wparam: downloads active
inline constexpr UINT kImportEnded = WM_USER + 219;       // wparam: downloads active
inline constexpr UINT kDownloadsDone = WM_USER + 220;     // the bar cache is read again
inline constexpr UINT kHistoryDetached = WM_USER + 221;   // posted: the window left its task

// ---- The strategy optimiser to its chart window (posted).
inline constexpr UINT kOptimisationStarted = WM_USER + 222;   // wparam: the passes
inline constexpr UINT kOptimisationEnded = WM_USER + 223;     // wparam non-zero: show the report
// wparam: the passes done; lparam: the best profit by value (ProfitParam),
// as the optimiser's results may be gone when a posted message is read.
inline constexpr UINT kOptimisationProgress = WM_USER + 224;
inline LPARAM ProfitParam(double profit) { return static_cast<LPARAM>(std::bit_cast<std::uint64_t>(profit)); }
inline double ProfitOf(LPARAM lparam) { return std::bit_cast<double>(static_cast<std::uint64_t>(lparam)); }

// ---- Order entry to a strategy's chart window (sent): a strategy order is
// done (filled, refused or given up), the chart redraws.
inline constexpr UINT kStrategyOrderDone = WM_USER + 225;
// ---- Order entry and a strategy to the strategy's chart window (posted):
// what the strategy holds in the account may have changed (an order went,
// a trade was bound, a run ended); the screen holding it is written again
// when it did.
inline constexpr UINT kStrategyHeldChanged = WM_USER + 230;

// ---- Inside the windows of one feature.
// The owner-drawn list (BackgroundListCtrl) to its owner (posted): the
// current item moved, keypad + or keypad - pressed.
inline constexpr UINT kListItemChanged = WM_USER + 102;
inline constexpr UINT kListKeypadPlus = WM_USER + 103;
inline constexpr UINT kListKeypadMinus = WM_USER + 104;
// A chart's output listener to the debug output window (posted): the output
// changed, fetch it. The number of kTable, which that window never gets.
inline constexpr UINT kOutputChanged = WM_USER + 201;
// The chat's message window to the chat view (sent): envelope std::string,
// the quoted text.
inline constexpr UINT kQuoteText = WM_USER + 228;

}  // namespace platform::ui::msg
