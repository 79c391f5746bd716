/*
 * Supplies the window titles, looked up by resource id at each call, except the system messages
 * title, whose two wordings stand in the code. ChoosableWindowTypes builds its entries through the
 * same getters where one exists, so the chooser and the views show the same text.
 */
#include "shell/core/window_titles.h"

#include "foundation/localized_text.h"
#include "resources/string_ids.h"

namespace {

std::string Res(unsigned id) { return RuResString(id).GetText(); }

}  // namespace

std::string GetScriptEditorTitle() { return Res(IDS_TITLE_SCRIPT_EDITOR); }
std::string GetTickDataTitle() { return Res(IDS_TITLE_TICK_DATA); }
std::string GetPositionReviewTitle() { return Res(IDS_TITLE_POSITION_REVIEW); }
std::string GetRatesTitle() { return Res(IDS_TITLE_RATES); }
std::string GetPendingOrdersTitle() { return Res(IDS_TITLE_PENDING_ORDERS); }
std::string GetSettledTradesTitle() { return Res(IDS_TITLE_SETTLED_TRADES); }
std::string GetOpenTradesTitle() { return Res(IDS_TITLE_OPEN_TRADES); }
std::string GetSysMessagesTitle() { return LocalizedText("Системные сообщения", "System messages"); }
std::string GetEmptyWindowTitle() { return Res(IDS_TITLE_EMPTY_WINDOW); }

// Neither the types nor the pictures run in list order: type 2 comes first with picture 1, and
// type 13 is absent. Look an entry up by its `type`, not by its position.
std::vector<WindowTypeEntry> ChoosableWindowTypes() {
  return {
      {2, Res(IDS_TITLE_CHART), 1},
      {3, GetSettledTradesTitle(), 5},
      {4, GetOpenTradesTitle(), 4},
      {5, GetPendingOrdersTitle(), 3},
      {6, GetRatesTitle(), 2},
      {7, Res(IDS_TITLE_ORDERS_HISTORY), 6},
      {8, GetPositionReviewTitle(), 9},
      {9, Res(IDS_TITLE_ACCOUNT_STATUS), 7},
      {10, GetTickDataTitle(), 8},
      {11, Res(IDS_TITLE_NEWS), 0},
      {12, GetScriptEditorTitle(), 10},
      {14, Res(IDS_TITLE_CHAT), 11},
      {1, GetEmptyWindowTitle(), -1},
      {15, GetSysMessagesTitle(), -1},
  };
}
