/*
 * Puts one payment form's values into line edits, takes the corrected ones back and hands them to
 * a job that prints or previews them. Each edit carries its control id as its object name, and
 * that id is the link between the constructor, which fills the edits, and ReadControls, which
 * looks them up. Print and Preview both go through ReadControls first and build their job from
 * m_data afterwards, so m_data holds the state they share. A failed read stops either of them
 * before a job exists.
 */
#include "account/ui/plat_forms.h"

#include <cstdlib>

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "account/ui/dlg_print_status.h"
#include "account/ui/reg_dialog.h"
#include "data/client_data.h"
#include "platform/print/print_device.h"
#include "platform/qt/qt_print_device.h"
#include "platform/text/text.h"
#include "shell/core/app_folders.h"
#include "shell/core/pay_details.h"

namespace account {

namespace {

// An id with no edit in the window gives the same empty text as an edit left blank, so an id that
// differs from the constructor's raises no error here.
std::string Text(QWidget* parent, int id) {
  auto* edit = parent->findChild<QLineEdit*>(QString::number(id));
  return edit ? edit->text().toStdString() : std::string();
}

}  // namespace

// Any number but 1 and 2 counts as form 3, as it does in the constructor and in ReadControls.
QSize CPlatFormView::FrameSize(int form) {
  switch (form) {
    case 1: return {600, 500};
    case 2: return {500, 200};
    default: return {400, 300};
  }
}

CPlatFormView::CPlatFormView(int form, const std::string& account, double amount, QWidget* parent)
    : QWidget(parent), m_form(form) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromStdString("Форма " + std::to_string(form)));
  // Shown and printed in whole kopecks, the sum the deposit request sends.
  amount = RoundToKopecks(amount).value_or(amount);
  // Forms 2 and 3 have no edit for the sum: ReadControls leaves m_data.amount as it is set here
  // and still checks it.
  m_data = InitialFormData(*ClientData::instance().GetUserInfo(), account, amount, OleDateTime::GetCurrentTime());
  auto* fields = new QFormLayout;
  // The ids are unique within one form but not between forms: 1000 is the order number on form 1,
  // the payer's name on form 2 and the bank branch on form 3. A changed id must change in
  // ReadControls too.
  const auto row = [&](const char* label, int id, const std::string& text) {
    fields->addRow(new QLabel(QString::fromUtf8(label), this), Edit(id, text));
  };
  auto* layout = new QVBoxLayout(this);
  switch (form) {
    case 1:
      layout->addWidget(new QLabel("Заполните реквизиты для платежного поручения", this));
      row("Платежное проучение N", 1000, std::to_string(m_data.orderNumber));
      row("Дата", 1065, m_data.orderDate.Format("%d/%m/%Y"));
      row("ИНН юр. лица или ПБОЮЛ", 1081, m_data.senderName1);
      row("Плательщик: организационно-правовая форма, название", 1064, m_data.senderName2);
      row("Расч. Сч. N", 1002, m_data.senderAccount);
      row("БИК", 1004, m_data.senderBankCode);
      row("Кор. Сч. N", 1001, m_data.senderBankAccount);
      row("Банк плательщика: название, адрес", 1060, m_data.senderBankName);
      row("Сумма", 1066, platform::text::FormatC("%.2f", amount));
      break;
    case 2:
      row("ФИО плательщика", 1000, m_data.clientName);
      break;
    default:
      layout->addWidget(new QLabel("Эту форму необходимо заполнить вручную в Вашем отделении Сбербанка", this));
      row("ФИО", 1002, m_data.clientName);
      row("Поручение вкладчика по счету N", 1001, m_data.depositAccount);
      row("Номер отделения Сбербанка", 1000, m_data.bankBranch);
      break;
  }
  auto* preview = new QPushButton("Просмотр", this);
  preview->setObjectName("1");
  auto* print = new QPushButton("Печать", this);
  print->setObjectName("2");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(preview);
  buttons->addWidget(print);
  layout->addLayout(fields);
  layout->addStretch();
  layout->addLayout(buttons);
  connect(preview, &QPushButton::clicked, this, &CPlatFormView::Preview);
  connect(print, &QPushButton::clicked, this, &CPlatFormView::Print);
}

QLineEdit* CPlatFormView::Edit(int id, const std::string& text) {
  auto* edit = new QLineEdit(QString::fromStdString(text), this);
  edit->setObjectName(QString::number(id));
  return edit;
}

// Centres by the size without the window's frame. On the 1024 x 768 used when there is no screen,
// form 1 lands at (1024 - 600) / 2 = 212 and (768 - 500) / 2 = 134.
void CPlatFormView::ShowCentred() {
  const QSize size = FrameSize(m_form);
  const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
  resize(size);
  move((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2);
  show();
}

// When form 1's number or sum is refused, m_data is still untouched. When the last check refuses,
// the edits have already been copied into it.
bool CPlatFormView::ReadControls() {
  if (m_form == 1) {
    const auto number = platform::text::ParseInt(Text(this, 1000));
    const auto typed = ParseAmount(Text(this, 1066));
    // Printed in whole kopecks, as the deposit dialog sends it.
    const auto amount = typed ? RoundToKopecks(*typed) : std::nullopt;
    // The order number must fit the unsigned it is cast to: 4294967295 passes, while 4294967296
    // would turn into 0.
    if (!number || *number < 0 || *number > 0xFFFFFFFFll || !amount) {
      ShowBox("Please enter a number.");
      return false;
    }
    m_data.orderNumber = static_cast<unsigned>(*number);
    m_data.amount = *amount;
    OleDateTime date;
    int d = 0, m = 0, y = 0;
    // Typed day first, set year first: "05/03/2024" goes in as (2024, 3, 5). A date that cannot be
    // read does not stop the form; it is marked invalid and goes on as such.
    if (std::sscanf(Text(this, 1065).c_str(), "%d/%d/%d", &d, &m, &y) != 3 || date.SetDateTime(y, m, d, 0, 0, 0) != 0)
      date.SetStatus(OleDateTime::invalid);
    m_data.orderDate = date;
    m_data.senderName1 = Text(this, 1081);
    m_data.senderName2 = Text(this, 1064);
    m_data.senderAccount = Text(this, 1002);
    m_data.senderBankCode = Text(this, 1004);
    m_data.senderBankAccount = Text(this, 1001);
    m_data.senderBankName = Text(this, 1060);
  } else if (m_form == 2) {
    m_data.clientName = Text(this, 1000);
  } else {
    m_data.clientName = Text(this, 1002);
    m_data.depositAccount = Text(this, 1001);
    m_data.bankBranch = Text(this, 1000);
  }
  // For forms 2 and 3 this is the sole check of the sum, which came from the constructor.
  if (!SplitAmount(m_data.amount)) {
    ShowBox("Please enter a number.");
    return false;
  }
  return true;
}

// The templates are put into the program's folder before Prepare is given that same folder; the
// order must stay.
PaymentFormJob CPlatFormView::MakeJob() const {
  PaymentFormJob job(m_form, m_data, PayDetails::Current(), FixedPayeeBik());
  const std::string folder = GetAppDir();
  InstallPrintTemplates(folder);
  job.Prepare(folder);
  return job;
}

void CPlatFormView::Print() {
  if (!ReadControls()) return;
  PaymentFormJob job = MakeJob();
  // The dialog offers the job's pages; the job prints the range chosen.
  platform::print::PageRange pages{1, job.PageCount(), 1, job.PageCount()};
  std::unique_ptr<platform::print::PrintDevice> device = platform::print::ChoosePrinterForPages(pages);
  // Without a device nothing is printed, but the values just read stay in m_data.
  if (!device) return;
  RunPrintJob(job, *device, pages.fromPage, pages.toPage);
}

void CPlatFormView::Preview() {
  if (!ReadControls()) return;
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog preview(&printer, this);
  // Qt may ask for a paint several times, on opening and after a change of page settings, so each
  // paint makes a job of its own. The edits are read once, beforehand: the preview is modal, and
  // they cannot change under it.
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) {
    platform::qt::QtPrintDevice device(target);
    PaymentFormJob job = MakeJob();
    job.Run(device);
  });
  preview.exec();
}

// No pointer is kept, as the window deletes itself when closed.
void OpenPaymentForm(int form, const std::string& account, double amount) {
  (new CPlatFormView(form, account, amount))->ShowCentred();
}

}  // namespace account
