/*
 * Ties a window handle to one of the data manager's tables and hands each arriving table on as
 * look rows. The place given at construction decides both the task attached to and the message
 * accepted. Attach serves both ends of the feed's life, and between them the handle's callback
 * brings messages to OnMessage.
 */
#include "shell/ui/look_feed.h"

#include "data/data_manager.h"
#include "data/tasks/task_params.h"
#include "data/tasks/view_messages.h"
#include "data/tasks/view_task_key.h"
#include "platform/qt/qt_message_loop.h"

using trading::LookPlace;

LookFeed::LookFeed(DataManager* data, LookPlace place, Rows rows, const Npp_TaskParams* params)
    : m_data(data), m_place(place), m_rows(std::move(rows)), m_params(params ? params->clone() : nullptr) {
  // m_handle stays kNoWindow here, which tells the destructor that nothing was attached.
  if (!m_data) return;
  m_handle = platform::ui::CreateWindowHandle(
      platform::qt::QtMessageLoop::Gui(), [this](platform::ui::UINT message, platform::ui::WPARAM,
                                                 platform::ui::LPARAM lparam) { return OnMessage(message, lparam); });
  Attach(true);
}

LookFeed::~LookFeed() {
  if (m_handle == platform::ui::kNoWindow) return;
  // Detaching names the handle, so it comes before the handle is destroyed.
  Attach(false);
  platform::ui::DestroyWindowHandle(m_handle);
}

void LookFeed::Attach(bool on) {
  const auto each = [&](const Npp_TaskParams& defaults, int kind) {
    // Attach and detach must build the key from the same parameters and kind to name the same
    // task; the cloned m_params keeps them the same even if the caller's object changes or goes.
    ViewTaskKey key(m_params ? *m_params : defaults, kind);
    on ? m_data->Attach(m_handle, std::move(key)) : m_data->Detach(m_handle, std::move(key));
  };
  switch (m_place) {
    case LookPlace::kOpenTrades:
      return each(Npp_TradesParam(), task_kind::kTrades);
    case LookPlace::kPendingOrders:
      return each(Npp_GTCOrdersParam(), task_kind::kPendingOrders);
    case LookPlace::kPositions:
      return each(Npp_PositionReviewParam(), task_kind::kPositionReview);
    case LookPlace::kAccount:
      return each(Npp_AccountStatParam(), task_kind::kAccount);
  }
}

platform::ui::LRESULT LookFeed::OnMessage(platform::ui::UINT message, platform::ui::LPARAM lparam) {
  if (lparam == 0) return 0;  // a refused reply
  // The table is the task's, valid only during this call.
  switch (m_place) {
    case LookPlace::kOpenTrades:
      // A message of another kind, such as kPendingOrders at kOpenTrades, or a null from TableOf
      // leaves m_rows uncalled.
      if (message == view_msg::kTrades)
        if (const auto* table = view_msg::TableOf<QueryResponse::TRADES>(lparam)) m_rows(trading::LookRows(*table));
      break;
    case LookPlace::kPendingOrders:
      if (message == view_msg::kPendingOrders)
        if (const auto* table = view_msg::TableOf<QueryResponse::GTC>(lparam)) m_rows(trading::LookRows(*table));
      break;
    case LookPlace::kPositions:
      if (message == view_msg::kTable)
        if (const auto* table = view_msg::TableOf<QueryResponse::POSITION_REVIEW>(lparam))
          m_rows(trading::LookRows(*table));
      break;
    case LookPlace::kAccount:
      if (message == view_msg::kAccountState)
        if (const auto* table = view_msg::TableOf<QueryResponse::ACCOUNT_STATE>(lparam))
          m_rows(trading::LookRows(*table));
      break;
  }
  // The result is 0 whether or not rows were handed on.
  return 0;
}
