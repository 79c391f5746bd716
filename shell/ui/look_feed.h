#pragma once
// The table a waiting request looks in (trading/core/answer_look.h), as the
// data manager sends it: attached while the feed lives, each table handed
// on as the look's rows, on the GUI thread.
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/window_messages.h"
#include "trading/core/answer_look.h"

class DataManager;
class Npp_TaskParams;

class LookFeed {
 public:
  using Rows = std::function<void(std::vector<trading::LookRow>)>;
  // `data`: the data manager to attach to (null: none, the rows come from
  // OnMessage alone); `params`: the table's as a view asked it (null: its
  // defaults).
  LookFeed(DataManager* data, trading::LookPlace place, Rows rows, const Npp_TaskParams* params = nullptr);
  ~LookFeed();
  LookFeed(const LookFeed&) = delete;
  LookFeed& operator=(const LookFeed&) = delete;

  // A table message as the data manager sends it.
  platform::ui::LRESULT OnMessage(platform::ui::UINT message, platform::ui::LPARAM lparam);

 private:
  void Attach(bool on);
  DataManager* m_data;
  trading::LookPlace m_place;
  Rows m_rows;
  std::unique_ptr<Npp_TaskParams> m_params;
  platform::ui::WindowHandle m_handle = platform::ui::kNoWindow;
};
