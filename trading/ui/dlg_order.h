#pragma once
// Dlg_Order: the modeless order window, a thin view of the order ticket
// (trading/core/order_ticket.h). It shows the ticket's controls, hands it
// what the user does, feeds it the rates and the open trades the data
// manager sends (WM_USER+201, WM_USER+210), runs its countdowns on window
// timers and deletes itself when it closes.
#include <QDialog>
#include <QMap>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/window_messages.h"
#include "shell/ui/npp_self_destroy_dlg.h"
#include "trading/core/order_ticket.h"

class QTimer;
class CurrencyFlagStatic;

// The data the window asks for; the program's own unless replaced.
struct OrderDialogFeeds {
  // The instrument's rates subscribed (publish: at once) or dropped.
  std::function<void(int instrument, bool on, bool publish)> subscribe;
  // The window attached to (or detached from) the rates and trades tasks.
  std::function<void(platform::ui::WindowHandle window, bool on)> attach;

  static OrderDialogFeeds Program();
};

class Dlg_Order : public Npp_SelfDestroyDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 146;

  // amount 0: one lot; instrument 0: the default one, and the choice stays open.
  Dlg_Order(long long amount, int instrument, bool sell, bool pending, int tradeToClose, QWidget* parent,
            trading::OrderTicketContext context = trading::OrderTicketContext::Program(),
            OrderDialogFeeds feeds = OrderDialogFeeds::Program());
  // A strategy's order: only its side, `quantity` strategy lots.
  Dlg_Order(const std::string& strategyName, std::uint8_t side, int instrument, int quantity, int strategyOrderId,
            int tradeToClose, QWidget* parent = nullptr,
            trading::OrderTicketContext context = trading::OrderTicketContext::Program(),
            OrderDialogFeeds feeds = OrderDialogFeeds::Program());
  ~Dlg_Order() override;

  // False when there was no instrument to trade: the window must not open.
  bool IsValid() const { return m_ticket->IsValid(); }
  trading::OrderTicket& Ticket() { return *m_ticket; }
  platform::ui::WindowHandle Handle() const { return m_handle; }

  void OnOK() override;
  void OnCancel() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void PostNcDestroy() override;

 private:
  void Build(const trading::OrderTicketSetup& setup, trading::OrderTicketContext context);
  QWidget* Control(int id) const { return m_controls.value(id); }
  void Sync();
  void Wire();
  void OnInstrumentChosen(int index);
  void SetExpiryFromEdits();
  platform::ui::LRESULT OnMessage(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                  platform::ui::LPARAM lparam);
  void Leave();

  class Clock;
  std::unique_ptr<Clock> m_clock;
  std::unique_ptr<trading::OrderTicket> m_ticket;
  OrderDialogFeeds m_feeds;
  QMap<int, QWidget*> m_controls;
  CurrencyFlagStatic* m_leftFlag = nullptr;
  CurrencyFlagStatic* m_rightFlag = nullptr;
  platform::ui::WindowHandle m_handle = platform::ui::kNoWindow;
  int m_subscribed = 0;  // the instrument whose rates are subscribed
  bool m_left = false;
  bool m_syncing = false;
};
