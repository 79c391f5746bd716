/*
 * Runs a non-modal wait window whose label text comes from a watch object. A one-second timer
 * advances the watch and redraws the label, while a feed hands it table rows. Hiding the window
 * stops neither; End stops both and schedules deletion.
 */
#include "trading/ui/view_request_wait.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/localized_text.h"
#include "shell/ui/look_feed.h"

namespace trading_views {

namespace {
constexpr unsigned kAppTitle = 57344;
}  // namespace

ViewRequestWait::ViewRequestWait(trading::LookTarget target, std::optional<std::vector<trading::LookRow>> before,
                                 int limitSeconds, DataManager* data, const Npp_TaskParams* params, QWidget* parent)
    : QDialog(parent), m_watch(target, std::move(before), limitSeconds) {
  setObjectName("view-request-wait");
  setWindowTitle(QString::fromStdString(RuResString(kAppTitle).GetText()));
  setModal(false);
  m_line = new QLabel(this);
  m_line->setObjectName("waiting");
  auto* close = new QPushButton(QString::fromUtf8("Закрыть"), this);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_line);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(close);
  layout->addLayout(row);
  m_timer = new QTimer(this);
  m_timer->setInterval(1000);
  connect(m_timer, &QTimer::timeout, this, [this] {
    m_watch.Tick();
    Show();
  });
  m_timer->start();
  m_feed = std::make_unique<LookFeed>(
      data, target.place, [this](std::vector<trading::LookRow> rows) { OnRows(std::move(rows)); }, params);
  // Fills the label now; otherwise it would stay blank until the first tick, a second later.
  Show();
}

// Defined here because the header only forward-declares LookFeed, and unique_ptr needs the
// complete type to delete it.
ViewRequestWait::~ViewRequestWait() = default;

QString ViewRequestWait::Line() const { return m_line->text(); }

void ViewRequestWait::Show() { m_line->setText(QString::fromStdString(m_watch.Text())); }

void ViewRequestWait::OnMaybeLost() {
  m_watch.OnMaybeLost();
  Show();
}

// Leaves the label alone; new rows can show at the next tick.
void ViewRequestWait::OnRows(std::vector<trading::LookRow> rows) { m_watch.OnRows(std::move(rows)); }

void ViewRequestWait::ShowWhileWaiting() {
  if (!m_ended) show();
}

void ViewRequestWait::End() {
  // Deletion waits for the event loop, so this flag keeps a late ShowWhileWaiting from reopening
  // the window.
  m_ended = true;
  m_timer->stop();
  m_feed.reset();
  hide();
  deleteLater();
}

void ViewRequestWait::closeEvent(QCloseEvent* event) {
  // Closed by the trader: the look goes on unseen until the request is over.
  event->ignore();
  hide();
}

}  // namespace trading_views
