#pragma once
// The price alerts window: alerts on an instrument's rate going above or
// below a level, checked against every rates table while the program runs,
// whether the window is shown or not. A triggered alert shows its own small
// window, plays the alarm and, when asked, opens the order window.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/window_handle.h"
#include "shell/ui/background_list_ctrl.h"
#include "trading/core/price_alerts.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;

namespace trading_views {

// What the alerts need of the program; the harness and tests put their own.
struct PriceAlertServices {
  struct Instrument {
    int id = 0;
    std::string label;
    std::string bidText;
  };
  std::function<std::vector<Instrument>()> instruments;
  std::function<void(int instrument, bool on)> subscribe;  // publishing
  std::function<void(const std::string& line1, const std::string& line2)> showAlert;
  std::function<void(const std::string& file)> playSound;
  std::function<void(int instrument)> openOrder;  // a market buy of the default amount
};

class Dlg_PriceAlert : public QDialog {
  Q_OBJECT
 public:
  static constexpr const char* kAlarm = "sound\\alarm.wav";

  // Empty services: the program's own (rates subscriptions, the alert
  // window, the sound player, OpenOrderDialog).
  explicit Dlg_PriceAlert(PriceAlertServices services = {}, QWidget* parent = nullptr);
  ~Dlg_PriceAlert() override;

  // The form: instrument line, threshold text, direction, open order.
  void SetForm(int line, const std::string& threshold, bool above, bool openOrder);
  void Add();
  // Deletes the alert of the list's current row.
  void DeleteCurrent();
  void StepThreshold(bool up);
  // One rates table.
  void OnRates(const Npp_Table<QueryResponse::TICK>& rates);

  BackgroundListCtrl* List() const { return m_list; }
  QLineEdit* Threshold() const { return m_threshold; }
  const trading::PriceAlerts& Alerts() const { return m_alerts; }
  platform::ui::WindowHandle Handle() const { return m_handle; }

 private:
  PriceAlertServices m_services;
  std::vector<PriceAlertServices::Instrument> m_instruments;
  trading::PriceAlerts m_alerts;
  QComboBox* m_combo = nullptr;
  QLineEdit* m_threshold = nullptr;
  QButtonGroup* m_direction = nullptr;
  QCheckBox* m_openOrder = nullptr;
  BackgroundListCtrl* m_list = nullptr;
  platform::ui::WindowHandle m_handle = platform::ui::kNoWindow;
  bool m_attached = false;
};

}  // namespace trading_views
