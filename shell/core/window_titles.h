#pragma once
// The title texts of the window types, as the chooser and the views show
// them.
#include <string>
#include <vector>

std::string GetScriptEditorTitle();
std::string GetTickDataTitle();
std::string GetPositionReviewTitle();
std::string GetRatesTitle();
std::string GetPendingOrdersTitle();
std::string GetSettledTradesTitle();
std::string GetOpenTradesTitle();
std::string GetSysMessagesTitle();
std::string GetEmptyWindowTitle();

// The window types the chooser offers: type, title, picture (-1: none).
struct WindowTypeEntry {
  int type;
  std::string title;
  int image;
};
std::vector<WindowTypeEntry> ChoosableWindowTypes();
