/*
 * Two live views and two modal dialogs share this code. Each view attaches to its data task, takes
 * updates as window messages, copies the payload into its rows and repaints; an update that fails
 * detaches it until the refresh command attaches it again. The tick view also needs an instrument,
 * which comes from a chooser, a saved screen or the first entry of the instrument list. The
 * password dialog checks its fields, hands them to a sender and stays open until Sent() is called,
 * while the result travels back through the GUI loop.
 */
#include "trading/ui/read_only_views.h"

#include <algorithm>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>

#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/tasks/news_stores.h"
#include "data/tasks/view_messages.h"
#include "foundation/localized_text.h"
#include "platform/grid/grid_ctrl.h"
#include "platform/qt/qt_message_loop.h"
#include "platform/ui/dialogs.h"
#include "shell/core/account_queries.h"
#include "shell/ui/background_list_ctrl.h"
#include "shell/ui/grid_view.h"
#include "shell/ui/view_types.h"
#include "trading/core/one_shot_worker.h"
#include "trading/core/small_dialog_rules.h"
#include "trading/ui/table_views.h"

namespace trading_views {
namespace {

InstrumentChooser& Chooser() {
  // One chooser serves every tick view. It starts empty, and while it is empty ChooseInstrument
  // falls back to Dlg_SelectInstrument.
  static InstrumentChooser chooser;
  return chooser;
}

std::string TitleOf(int type) {
  const ViewClass* cls = ViewClassFromType(type);
  return cls ? cls->title() : std::string();
}

QRect Below(const CVelmoraView& view) { return view.GetContentRect(); }

// Text the password edits accept: what windows-1251 can carry.
class Cp1251Validator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    // Never Intermediate: QLineEdit refuses an edit that gives Invalid, so a character that does
    // not fit never enters the field.
    return trading::FitsWindows1251(input.toStdString()) ? Acceptable : Invalid;
  }
};

}  // namespace

void SetInstrumentChooser(InstrumentChooser chooser) { Chooser() = std::move(chooser); }

// --- system messages ---

CSysMessagesView::CSysMessagesView() { SetCaptionText(GetTitle()); }

std::string CSysMessagesView::GetTitle() const { return TitleOf(15); }

void CSysMessagesView::Start() {
  // Both OnInitialUpdate and LoadXml end here, so the grid is built once only. Painting the rows
  // before any data has come gives the grid its starting contents.
  if (!m_grid) {
    m_grid = new SysMessagesGrid(this);
    m_grid->SetColumnCount(2);
    m_grid->SetFixedRowCount(1);
    m_grid->SetColumnWidth(0, m_grid->ScaleWidth(SysMessagesGrid::kDateWidth));
    PaintRows(*m_grid, m_rows.rows);
    m_grid->setGeometry(Below(*this));
    m_grid->show();
  }
  SetCaptionText(GetTitle());
  AttachToData();
}

void CSysMessagesView::OnInitialUpdate() {
  CVelmoraView::OnInitialUpdate();
  Start();
}

void CSysMessagesView::LoadXml(const XML_Parser::Tag& view) {
  CVelmoraView::LoadXml(view);
  Start();
}

bool CSysMessagesView::OnCommand(int id) {
  // Refresh is taken here only after a failed update. While the view is attached the command goes
  // on to the base class.
  if (id == grid_cmd::kRefresh && m_detached) {
    m_detached = false;
    Data().Attach(Handle(), GetTaskKey());
    return true;
  }
  return CVelmoraView::OnCommand(id);
}

platform::ui::LRESULT CSysMessagesView::WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                                   platform::ui::LPARAM lparam) {
  if (message != view_msg::kSysMessage) return CVelmoraView::WindowProc(message, wparam, lparam);
  const auto* store = view_msg::PayloadOf<SysMessageStore>(lparam);
  // A message posted before Detach can still arrive after it, so m_detached is tested here as
  // well. The message counts as handled either way.
  if (!store || !m_grid || m_detached) return 1;
  if (!GuardedUpdate("Sys Messages View Update Failure", [this, store] {
        m_rows.Fill(*store);
        PaintRows(*m_grid, m_rows.rows);
        m_grid->Relayout(m_grid->viewport()->width());
        m_grid->viewport()->update();
      })) {
    // Set along with Detach so that one failure does not repeat with each new message; OnCommand
    // clears it on refresh.
    m_detached = true;
    Data().Detach(Handle(), GetTaskKey());
  }
  return 1;
}

void CSysMessagesView::resizeEvent(QResizeEvent* event) {
  CVelmoraView::resizeEvent(event);
  if (m_grid) m_grid->setGeometry(Below(*this));
}

// --- ticks ---

CTickView::CTickView() { SetCaptionText(GetTitle()); }

std::string CTickView::GetTitle() const { return TitleOf(10); }

// The report list: "Time", "Bid", "Ask", selection always shown.
void CTickView::CreateList() {
  // Later calls change nothing, so OnInitialUpdate and LoadXml may each ask for the list.
  if (m_list) return;
  m_list = new BackgroundListCtrl(this);
  m_list->setObjectName("1");
  m_list->setColumnCount(3);
  m_list->setHeaderLabels({"Time", "Bid", "Ask"});
  // The widths were chosen for the original 8-point font; with ours a time
  // or price would be cut, so each is widened to its widest text.
  const struct {
    int width;
    const char* widest;
  } columns[] = {{60, "88:88:88"}, {50, "88888.88"}, {50, "88888.88"}};
  for (int c = 0; c < 3; ++c)
    m_list->setColumnWidth(c, std::max(columns[c].width, m_list->WidthToShow(c, QString::fromLatin1(columns[c].widest))));
  m_list->SetShowSelectionAlways(true);
  m_list->SetOwnerWindow(Handle(), this);
  ShowRows();
  m_list->setGeometry(Below(*this));
  m_list->show();
}

// The list follows the rows newest on top: a new tick is one item put on
// top (and the oldest taken off past the limit), so only that row is new.
void CTickView::ShowRows() {
  if (!m_list) return;
  // The item count is matched first, then the texts. Going from 3 rows to 4 puts one blank item at
  // index 0 and moves the old ones to 1..3, where their texts already agree with the rows; only
  // item 0 is written.
  const int count = m_rows.Count();
  while (m_list->topLevelItemCount() > count) delete m_list->takeTopLevelItem(m_list->topLevelItemCount() - 1);
  while (m_list->topLevelItemCount() < count) m_list->insertTopLevelItem(0, new QTreeWidgetItem);
  for (int r = 0; r < count; ++r) {
    QTreeWidgetItem* item = m_list->topLevelItem(r);
    for (int c = 0; c < 3; ++c) {
      // Table row 0 has no item in the list, so item 0 shows table row 1.
      const QString text = QString::fromStdString(m_rows.rows.At(r + 1, c).text);
      // Unchanged cells are left alone, which spares the list needless updates.
      if (item->text(c) != text) item->setText(c, text);
    }
  }
}

void CTickView::UpdateCaption() {
  const trading::InstrumentInfo info{&ClientData::instance().Instruments()};
  const std::string label = m_params.isValid() ? info.Label(m_params.m_instrument) : std::string();
  // An instrument that is not valid, or has no label, leaves the plain title.
  SetCaptionText(label.empty() ? GetTitle() : GetTitle() + " " + label);
}

// A view without a valid instrument attaches to nothing: it shows its
// columns and asks again on a double click.
void CTickView::Start() {
  UpdateCaption();
  if (m_params.isValid()) AttachToData();
}

bool CTickView::ChooseInstrument() {
  // Either route yields a label, and an empty one means no choice. The dialog's combo can be typed
  // in, so the label may match no instrument; the lookup below settles that.
  const std::string label = Chooser() ? Chooser()(this) : [this] {
    Dlg_SelectInstrument dialog(this);
    dialog.exec();
    return dialog.Result();
  }();
  const auto id = label.empty() ? std::nullopt : ClientData::instance().Instruments().IdByLabel(label);
  // Id 0 stands for no instrument. Leaving here keeps the previous instrument, rows and attachment
  // as they were.
  if (!id || *id == 0) return false;
  m_params.m_instrument = *id;
  // The old rows go before the view reattaches, so prices of the previous instrument do not stand
  // under the new caption. Clearing m_detached lets WindowProc accept ticks again after an earlier
  // failure.
  m_rows = trading::TickRows();
  ShowRows();
  m_detached = false;
  UpdateCaption();
  ReattachToData();
  return true;
}

void CTickView::OnInitialUpdate() {
  CVelmoraView::OnInitialUpdate();
  CreateList();
  // Start() is not called here: a successful choice has already attached the view, and without one
  // there is nothing to attach to. The caption is set again for the case where the choice failed.
  ChooseInstrument();
  UpdateCaption();
}

void CTickView::LoadXml(const XML_Parser::Tag& view) {
  CVelmoraView::LoadXml(view);
  m_params.readXml(view);
  // The saved parameters must be read before this test, and the instrument settled before Start(),
  // which attaches only when they are valid.
  if (m_params.m_instrument == 0) ShowFirstInstrument();
  CreateList();
  Start();
}

// A screen that names no instrument (the welcome screens) shows the first
// instrument of the list, as the charts beside it do.
bool CTickView::ShowFirstInstrument() {
  const auto first = ClientData::instance().Instruments().GetAt(0);
  // An empty list leaves the view waiting, and OnInstrumentsArrived tries again; finding an
  // instrument ends the wait.
  m_awaitsList = !first;
  if (first) m_params.m_instrument = first->m_id;
  return first.has_value();
}

void CTickView::OnInstrumentsArrived() {
  // The user may have picked an instrument by double click while the list was awaited. The
  // validity test comes before ShowFirstInstrument so that this choice is not overwritten.
  if (!m_awaitsList || m_params.isValid() || !ShowFirstInstrument()) return;
  Start();
}

bool CTickView::OnCommand(int id) {
  // Without a valid instrument there is no task to attach to, so refresh is left to the base
  // class.
  if (id == grid_cmd::kRefresh && m_detached && m_params.isValid()) {
    m_detached = false;
    Data().Attach(Handle(), GetTaskKey());
    return true;
  }
  return CVelmoraView::OnCommand(id);
}

platform::ui::LRESULT CTickView::WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                            platform::ui::LPARAM lparam) {
  if (message != view_msg::kTable) return CVelmoraView::WindowProc(message, wparam, lparam);
  const auto* prices = view_msg::PayloadOf<view_msg::TickPrices>(lparam);
  if (!prices || !m_list || m_detached) return 1;
  if (!GuardedUpdate("Tick View Update Failure", [this, prices] {
        m_rows.OnTick(*prices);
        ShowRows();
      })) {
    // As in the message view, ticks are ignored from here on until a refresh or a newly chosen
    // instrument clears the flag.
    m_detached = true;
    Data().Detach(Handle(), GetTaskKey());
  }
  return 1;
}

void CTickView::resizeEvent(QResizeEvent* event) {
  CVelmoraView::resizeEvent(event);
  if (m_list) m_list->setGeometry(Below(*this));
}

void CTickView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Only an empty view asks for an instrument, and only below the caption; double clicks on the
  // caption keep their base behaviour.
  if (!m_params.isValid() && !IsOnCaption(event->position().toPoint().x(), event->position().toPoint().y())) {
    ChooseInstrument();
    return;
  }
  CVelmoraView::mouseDoubleClickEvent(event);
}

// --- the instrument choice ---

Dlg_SelectInstrument::Dlg_SelectInstrument(QWidget* parent) : QDialog(parent) {
  setObjectName(QString::number(kTemplate));
  setWindowFlag(Qt::FramelessWindowHint);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QString::fromUtf8("Выберите инструмент:"), this));
  m_combo = new QComboBox(this);
  m_combo->setObjectName("102");
  m_combo->setEditable(true);
  // The combo is filled once from this snapshot, so instruments that arrive while the dialog is
  // open do not appear in it.
  const auto snapshot = ClientData::instance().Instruments().Current();
  for (const Npp_Instrument& instrument : snapshot->instruments)
    m_combo->addItem(QString::fromStdString(instrument.m_label));
  if (m_combo->count() > 0) m_combo->setCurrentIndex(0);
  layout->addWidget(m_combo);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

void Dlg_SelectInstrument::accept() {
  // Only OK stores the text. Escape goes through reject() and leaves m_result as it was.
  m_result = m_combo->currentText().toStdString();
  QDialog::accept();
}

// --- access passwords ---

Dlg_AccountAccessRights::Dlg_AccountAccessRights(QWidget* parent) : QDialog(parent) {
  setObjectName(QString::number(kTemplate));
  setWindowTitle(QString::fromUtf8("Определение прав доступа ко счету"));
  auto* layout = new QVBoxLayout(this);
  const char* groups[2] = {"Пароль на просмотр", "Пароль для торговли"};
  for (int g = 0; g < 2; ++g) {
    auto* box = new QGroupBox(QString::fromUtf8(groups[g]), this);
    auto* grid = new QGridLayout(box);
    for (int i = 0; i < 2; ++i) {
      auto* edit = new QLineEdit(box);
      // Names and array slots follow the same sum: the trading group (g = 1) has its password at
      // 1212 in slot 2 and the confirmation at 1213 in slot 3. Edit() and accept() rely on this
      // order.
      edit->setObjectName(QString::number(1210 + g * 2 + i));
      edit->setEchoMode(QLineEdit::Password);
      edit->setValidator(new Cp1251Validator(edit));
      m_edits[g * 2 + i] = edit;
      grid->addWidget(new QLabel(QString::fromUtf8(i == 0 ? "Пароль:" : "Подтвердите пароль:"), box), i, 0);
      grid->addWidget(edit, i, 1);
    }
    layout->addWidget(box);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// The edits are children that the QWidget destructor deletes later, so they can still be cleared
// here.
Dlg_AccountAccessRights::~Dlg_AccountAccessRights() { Clear(); }

QLineEdit* Dlg_AccountAccessRights::Edit(int control) const {
  return control >= 1210 && control <= 1213 ? m_edits[control - 1210] : nullptr;
}

void Dlg_AccountAccessRights::Clear() {
  for (std::string* text : {&m_view, &m_viewConfirm, &m_trading, &m_tradingConfirm}) trading::WipeText(*text);
  for (QLineEdit* edit : m_edits) edit->clear();
}

void Dlg_AccountAccessRights::accept() {
  // The dialog stays open while the passwords are being sent, and a second accept must not send
  // again.
  if (m_sending) return;
  m_view = m_edits[0]->text().toStdString();
  m_viewConfirm = m_edits[1]->text().toStdString();
  m_trading = m_edits[2]->text().toStdString();
  m_tradingConfirm = m_edits[3]->text().toStdString();
  // On a mismatch the dialog stays open with its fields intact, so the user can correct them; only
  // the copied confirmations are wiped.
  if (const auto mismatch = trading::AccessPasswordsMismatch(m_view, m_viewConfirm, m_trading, m_tradingConfirm)) {
    trading::WipeText(m_viewConfirm);
    trading::WipeText(m_tradingConfirm);
    platform::ui::ShowNotice(RuResString(57344).GetText(), *mismatch, platform::ui::NoticeKind::Error);
    return;
  }
  trading::WipeText(m_viewConfirm);
  trading::WipeText(m_tradingConfirm);
  // With no sender set, the dialog closes at once, and m_view and m_trading keep their text until
  // the destructor clears them.
  if (!m_send) return QDialog::accept();
  m_sending = true;
  if (auto* ok = findChild<QPushButton*>("1")) ok->setEnabled(false);
  setWindowTitle(QString::fromUtf8("Определение прав доступа ко счету — отправка..."));
  // The trading password goes first, although the viewing one is first on screen. Both are passed
  // from members that Clear() wipes right after, so a sender that works later must take copies
  // before it returns.
  m_send(m_trading, m_view);
  Clear();
}

void Dlg_AccountAccessRights::Sent() {
  // Calls the base accept directly: the dialog's own would read the fields again, and they are
  // empty by now.
  m_sending = false;
  QDialog::accept();
}

namespace {

void TellAccessPasswordsSent(bool sent) {
  const std::string title = RuResString(57344).GetText();
  if (sent)
    platform::ui::ShowNotice(title, LocalizedText("Пароли доступа ко счету успешно изменены!",
                                                  "Access rights were successfuly changed"),
                             platform::ui::NoticeKind::Information);
  else
    platform::ui::ShowNotice(title, LocalizedText("Не получилось изменить пароли доступа к счету!",
                                                  "Failed to change access passwords!"),
                             platform::ui::NoticeKind::Error);
}

}  // namespace

void RunAccountAccessRights(QWidget* parent, SessionManager& session) {
  Dlg_AccountAccessRights dialog(parent);
  // Cancel still works during sending and may destroy the dialog before the answer comes. This
  // pointer then turns null, Sent() is skipped, and the user is still told the result.
  const QPointer<Dlg_AccountAccessRights> shown(&dialog);
  const auto gui = platform::qt::QtMessageLoop::Gui();
  dialog.SetSender([&session, shown, gui](const std::string& tradingPassword, const std::string& viewPassword) {
    // The worker outlasts this call, so it takes its own copies. Capturing them through
    // std::string makes them non-const, which WipeText needs, as does mutable. The session is held
    // by reference and must outlive the worker.
    trading::RunOneShot("Access Passwords", [&session, shown, gui, tradingPassword = std::string(tradingPassword),
                                             viewPassword = std::string(viewPassword)]() mutable {
      const bool sent = SendAccessPasswords(session, tradingPassword, viewPassword);
      trading::WipeText(tradingPassword);
      trading::WipeText(viewPassword);
      // The dialog and the notice belong to the GUI thread, so shown is tested there and not in
      // the worker.
      gui->Post([shown, sent] {
        if (shown) shown->Sent();
        TellAccessPasswordsSent(sent);
      });
    });
  });
  dialog.exec();
}

}  // namespace trading_views
