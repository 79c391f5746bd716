/*
 * Order windows are created here by two routes that meet in Present, which shows a valid window or
 * deletes it. Direct callers pass the trading-right check first and get a pointer that may be
 * null. Manual strategy orders arrive through an installed callback, which posts the work to the
 * GUI loop and ignores the pointer.
 */
#include "trading/ui/open_order_dialog.h"

#include "foundation/localized_text.h"
#include "foundation/sound_settings.h"
#include "platform/qt/qt_message_loop.h"
#include "platform/sound/play_sound.h"
#include "platform/ui/dialogs.h"
#include "protocol/logon_info.h"
#include "trading/core/strategy_orders.h"
#include "trading/ui/dlg_order.h"

namespace {

constexpr unsigned kNoTradingRights = 467;
constexpr unsigned kAppTitle = 57344;

// A window that has nothing to trade does not open.
Dlg_Order* Present(Dlg_Order* dialog) {
  if (!dialog->IsValid()) {
    delete dialog;
    return nullptr;
  }
  dialog->Create();
  return dialog;
}

}  // namespace

Dlg_Order* OpenOrderDialog(QWidget* parent, int instrument, long long amount, bool sell, bool pending,
                           int tradeToClose) {
  // Without the right, empty services go down, so neither Program() is called and the longer
  // overload shows the notice.
  if (!LogonInfo::Global().CanTrade()) return OpenOrderDialog(parent, instrument, amount, sell, pending, tradeToClose, {}, {});
  return OpenOrderDialog(parent, instrument, amount, sell, pending, tradeToClose,
                         trading::OrderTicketContext::Program(), OrderDialogFeeds::Program());
}

Dlg_Order* OpenOrderDialog(QWidget* parent, int instrument, long long amount, bool sell, bool pending,
                           int tradeToClose, trading::OrderTicketContext context, OrderDialogFeeds feeds) {
  // Checked here too, because callers can come straight to this overload with their own services.
  if (!LogonInfo::Global().CanTrade()) {
    platform::ui::ShowNotice(RuResString(kAppTitle).GetText(), RuResString(kNoTradingRights).GetText(),
                             platform::ui::NoticeKind::Error);
    return nullptr;
  }
  return Present(
      new Dlg_Order(amount, instrument, sell, pending, tradeToClose, parent, std::move(context), std::move(feeds)));
}

void InstallOrderDialogOpener() {
  trading::SetManualStrategyOrderOpener(
      [](const trading::StrategyOrderRequest& request, int strategyOrderId, int tradeToClose) {
        // The lambda runs after the opener has returned, so it holds copies; a captured reference
        // to request could dangle by then.
        platform::qt::QtMessageLoop::Gui()->Post([request, strategyOrderId, tradeToClose] {
          Present(new Dlg_Order(request.strategyName, request.side, request.instrument, request.quantity,
                                strategyOrderId, tradeToClose));
          if (SoundSettings::Global().stratOrder)
            platform::sound::PlaySound("sound\\alarm.wav", platform::sound::SND_ASYNC | platform::sound::SND_FILENAME);
        });
      });
}
