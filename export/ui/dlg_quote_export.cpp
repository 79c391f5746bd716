/*
 * Shows the exporter's records and turns each user edit into a call on the exporter, which holds
 * the data; the widgets are only a view of it. A list row carries its instrument id,
 * SelectedRecord turns that id into an index into the exporter's table, and the edit handlers pass
 * the index to its setters. Flag and address edits are saved at once. A typed name is stored at
 * each keystroke and the port on leaving its field; eventFilter catches the loss of focus that
 * saves either.
 */
#include "export/ui/dlg_quote_export.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "data/client_data.h"
#include "data/instrument_list.h"
#include "export/core/external_program_setup.h"
#include "export/core/quote_exporter.h"
#include "foundation/log.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "shell/ui/ip_address_edit.h"

namespace quote_export {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// In the order of the header labels and widths; the rows also keep their instrument id in the user
// role of kName.
enum Column { kName, kOnOff, kBid, kAsk };

// An id the instrument list does not know gives an empty name, so its row still appears, with a
// blank first cell.
std::string InstrumentName(int id) {
  const auto instrument = ClientData::instance().Instruments().GetById(id);
  return instrument ? instrument->m_currency : std::string();
}

}  // namespace

Dlg_QuoteExport::Dlg_QuoteExport(QuoteExporter& exporter) : QDialog(nullptr), m_exporter(exporter) {
  setWindowTitle("Экспорт котировок в Метасток");
  setObjectName("269");

  m_address = new IpAddressEdit(this);
  m_address->setObjectName("1002");
  m_port = new QLineEdit(this);
  m_port->setObjectName("1122");
  m_port->setMaxLength(10);
  auto* connection = new QGroupBox("Соединение", this);
  auto* connectionGrid = new QGridLayout(connection);
  connectionGrid->addWidget(new QLabel("Адрес", connection), 0, 0);
  connectionGrid->addWidget(m_address, 0, 1);
  connectionGrid->addWidget(new QLabel("Порт", connection), 1, 0);
  connectionGrid->addWidget(m_port, 1, 1);

  auto* system = new QGroupBox("Конфигурация системы", this);
  auto* setup = new QPushButton("Настроить", system);
  setup->setObjectName("1020");
  auto* systemBox = new QVBoxLayout(system);
  systemBox->addWidget(setup);
  systemBox->addStretch();

  auto* quotes = new QGroupBox("Котировки", this);
  m_list = new QTreeWidget(quotes);
  m_list->setObjectName("1102");
  m_list->setRootIsDecorated(false);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setHeaderLabels({"Name", "ON/OFF", "Bid", "Ask"});
  m_list->header()->setStretchLastSection(false);
  const int widths[] = {70, 50, 100, 100};
  for (int column = 0; column < 4; ++column) m_list->setColumnWidth(column, widths[column]);
  m_list->setMinimumWidth(340);
  m_allow = new QCheckBox("Разрешить передачу", quotes);
  m_allow->setObjectName("1119");
  m_name = new QLineEdit(quotes);
  m_name->setObjectName("1060");
  m_name->setReadOnly(true);
  m_bid = new QLineEdit(quotes);
  m_bid->setObjectName("1010");
  m_ask = new QLineEdit(quotes);
  m_ask->setObjectName("1011");
  // The records hold at most this many windows-1251 bytes, one a character.
  m_bid->setMaxLength(static_cast<int>(QuoteExporter::kMaxName));
  m_ask->setMaxLength(static_cast<int>(QuoteExporter::kMaxName));
  auto* fields = new QGridLayout;
  fields->addWidget(m_allow, 0, 0, 1, 2);
  fields->addWidget(m_name, 0, 2);
  fields->addWidget(new QLabel("(или дважды кликните на котировке)", quotes), 1, 0, 1, 3);
  fields->addWidget(new QLabel("Название символа", quotes), 2, 0, 1, 3);
  fields->addWidget(new QLabel("Bid", quotes), 3, 0);
  fields->addWidget(m_bid, 3, 1, 1, 2);
  fields->addWidget(new QLabel("Ask", quotes), 4, 0);
  fields->addWidget(m_ask, 4, 1, 1, 2);
  auto* quotesBox = new QVBoxLayout(quotes);
  quotesBox->addWidget(m_list, 1);
  quotesBox->addLayout(fields);

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("1");
  ok->setDefault(true);
  auto* top = new QHBoxLayout;
  top->addWidget(connection, 1);
  top->addWidget(system);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(quotes, 1);
  layout->addLayout(buttons);

  connect(ok, &QPushButton::clicked, this, &Dlg_QuoteExport::accept);
  connect(setup, &QPushButton::clicked, this, &Dlg_QuoteExport::OnSetup);
  connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { OnListItemChanged(false); });
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnListItemChanged(true); });
  // clicked is not emitted by setChecked, so OnListItemChanged can set the box without calling
  // itself again. The box's new state is not read: the stored flag is flipped and the box then set
  // from it.
  connect(m_allow, &QCheckBox::clicked, this, [this] { OnListItemChanged(true); });
  // textEdited stays silent on setText, so showing a record in the fields does not write it back
  // to the exporter.
  connect(m_bid, &QLineEdit::textEdited, this, [this](const QString& text) { OnNameEdited(true, text); });
  connect(m_ask, &QLineEdit::textEdited, this, [this](const QString& text) { OnNameEdited(false, text); });
  connect(m_address, &QLineEdit::textEdited, this, &Dlg_QuoteExport::OnAddressChanged);
  // The address field needs no filter, since it saves as soon as an edit leaves a whole address.
  for (QLineEdit* edit : {m_bid, m_ask, m_port}) edit->installEventFilter(this);
  OnInitDialog();
}

void Dlg_QuoteExport::OnInitDialog() {
  m_list->clear();
  for (const QuoteExporter::ExportSymbol& record : m_exporter.Symbols()) {
    auto* row = new QTreeWidgetItem(m_list);
    row->setText(kName, Q(InstrumentName(record.instrumentId)));
    row->setText(kOnOff, record.exportFlag == 1 ? "ON" : "");
    row->setText(kBid, Q(record.bidName));
    row->setText(kAsk, Q(record.askName));
    // The id, not the row's position, ties a row to its record.
    row->setData(kName, Qt::UserRole, record.instrumentId);
  }
  const QuoteExporter::ExportEndpoint endpoint = m_exporter.Endpoint();
  m_address->SetAddressText(QuoteExporter::AddressText(endpoint.address));
  ShowPort();
  // The rows were rebuilt, so the edit fields must follow the selection again; they go blank when
  // no row is selected.
  OnListItemChanged(false);
}

void Dlg_QuoteExport::ShowPort() { m_port->setText(QString::number(m_exporter.Endpoint().port)); }

// Looks the row's id up in a fresh copy of the table, so the index fits the table as it stands
// now, not as it was when the rows were made. An id without a record gives -1, and of two records
// with one id the first is taken.
int Dlg_QuoteExport::SelectedRecord() const {
  const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
  if (selected.isEmpty()) return -1;
  const int id = selected.front()->data(kName, Qt::UserRole).toInt();
  const auto symbols = m_exporter.Symbols();
  for (std::size_t i = 0; i < symbols.size(); ++i)
    if (symbols[i].instrumentId == id) return static_cast<int>(i);
  return -1;
}

void Dlg_QuoteExport::OnListItemChanged(bool toggle) {
  const int index = SelectedRecord();
  // Without a record a toggle changes nothing, and clearing the box takes back the tick a click
  // has just put there.
  if (index < 0) {
    m_bid->clear();
    m_ask->clear();
    m_name->clear();
    m_allow->setChecked(false);
    return;
  }
  QTreeWidgetItem* row = m_list->selectedItems().front();
  // A copy: the exporter's record changes only through SetExportFlag below.
  QuoteExporter::ExportSymbol record = m_exporter.Symbols()[index];
  m_bid->setText(Q(record.bidName));
  m_ask->setText(Q(record.askName));
  m_name->setText(Q(InstrumentName(record.instrumentId)));
  if (toggle) {
    // Only 1 counts as on, so 1 becomes 0 and any other value becomes 1.
    record.exportFlag = record.exportFlag == 1 ? 0 : 1;
    m_exporter.SetExportFlag(index, record.exportFlag == 1);
    row->setText(kOnOff, record.exportFlag == 1 ? "ON" : "");
    m_exporter.SaveConfig();
  }
  // Set after the flip, so that the box agrees with the flag whether the toggle came from the box
  // or from a double click.
  m_allow->setChecked(record.exportFlag == 1);
}

void Dlg_QuoteExport::OnNameEdited(bool bid, const QString& text) {
  const int index = SelectedRecord();
  if (index < 0) return;
  const std::string name = text.toStdString();
  const bool stored = bid ? m_exporter.SetBidName(index, name) : m_exporter.SetAskName(index, name);
  // The row follows only a name the exporter accepted; after a refusal the row and the record keep
  // the old one.
  if (stored) m_list->selectedItems().front()->setText(bid ? kBid : kAsk, text);
}

void Dlg_QuoteExport::OnAddressChanged() {
  const auto bytes = m_address->Bytes();
  if (!bytes) return;  // not a whole address yet
  // The endpoint is set as a whole, so the current one is read first to keep its port.
  QuoteExporter::ExportEndpoint endpoint = m_exporter.Endpoint();
  // The first byte goes to the top bits, which gives host order: 127, 0, 0, 1 becomes 0x7f000001.
  endpoint.address = ((*bytes)[0] << 24) | ((*bytes)[1] << 16) | ((*bytes)[2] << 8) | (*bytes)[3];
  m_exporter.SetEndpoint(endpoint);
  m_exporter.SaveConfig();
}

void Dlg_QuoteExport::OnPortKillFocus() {
  const std::string text = m_port->text().trimmed().toStdString();
  const auto port = platform::text::ParseInt(text);
  // The digit search refuses a sign or inner blank whatever ParseInt makes of it, so "+80" fails.
  // 65535 passes and 65536 does not, which keeps the cast to 16 bits below from losing anything.
  if (!port || *port < 0 || *port > 65535 || text.find_first_not_of("0123456789") != std::string::npos) {
    platform::ui::ShowNotice("Экспорт котировок в Метасток", "Введите целое число от 0 до 65535.",
                             platform::ui::NoticeKind::Warning);
    // Puts the stored port back in place of the refused text; the exporter was not touched.
    ShowPort();
    return;
  }
  QuoteExporter::ExportEndpoint endpoint = m_exporter.Endpoint();
  endpoint.port = static_cast<std::uint16_t>(*port);
  m_exporter.SetEndpoint(endpoint);
  m_exporter.SaveConfig();
}

void Dlg_QuoteExport::OnSetup() {
  std::string error;
  if (!SetUpExternalProgram(&error)) {
    Log("Quote export set-up: " + error);
    platform::ui::ShowNotice("Экспорт котировок в Метасток", "Не удалось настроить программу: " + error,
                             platform::ui::NoticeKind::Warning);
  }
}

bool Dlg_QuoteExport::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (watched == m_port)
      OnPortKillFocus();
    else if (watched == m_bid || watched == m_ask)
      m_exporter.SaveConfig();
  }
  // The event is passed on, so the field still handles its own loss of focus.
  return QDialog::eventFilter(watched, event);
}

}  // namespace quote_export
