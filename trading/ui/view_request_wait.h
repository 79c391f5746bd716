#pragma once
// The window that stays on screen while a pending-order change or cancel,
// or a stop/limit change, waits for the broker's answer: it says how long
// it has waited and its time-out, and once a lost frame may have been the
// answer it watches the request's table for the work and says so. It goes
// when the request is over; the trader may close it sooner (the answer
// still comes in its box).
#include <QDialog>
#include <memory>
#include <optional>
#include <vector>

#include "trading/core/answer_look.h"

class DataManager;
class Npp_TaskParams;
class LookFeed;
class QLabel;
class QTimer;

namespace trading_views {

class ViewRequestWait : public QDialog {
  Q_OBJECT
 public:
  // `data`: the data manager whose table it watches, as the view asked it
  // (`params`; null: the table's defaults); with no data manager rows come
  // only through OnRows.
  ViewRequestWait(trading::LookTarget target, std::optional<std::vector<trading::LookRow>> before, int limitSeconds,
                  DataManager* data, const Npp_TaskParams* params = nullptr, QWidget* parent = nullptr);
  ~ViewRequestWait() override;

  const std::shared_ptr<trading::AnswerWatchState>& State() const { return m_watch.state(); }
  QString Line() const;
  // On the GUI thread.
  void OnMaybeLost();
  void OnRows(std::vector<trading::LookRow> rows);
  // The request is over: the window goes.
  void End();
  // Shows the window, unless the request is already over.
  void ShowWhileWaiting();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Show();
  trading::AnswerWatch m_watch;
  QLabel* m_line;
  QTimer* m_timer;
  std::unique_ptr<LookFeed> m_feed;
  bool m_ended = false;
};

}  // namespace trading_views
