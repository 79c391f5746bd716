#include "strategy/ui/strategy_dialogs.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <qdrawutil.h>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "foundation/localized_text.h"
#include "platform/files/folder_case.h"
#include "platform/ui/dialogs.h"
#include "script/el_exceptions.h"
#include "script/el_script_library.h"
#include "script/el_script_source.h"
#include "strategy/ui/user_script_dialogs.h"

namespace strategy_dialogs {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
QString L(const char* russian, const char* english) { return Q(LocalizedText(russian, english)); }

// The flag columns in order and their bits: Buy, Sell, long exit, short exit.
constexpr int kFlagBits[] = {1, 4, 2, 8};

QPushButton* Button(QWidget& parent, const char* id, const QString& text) {
  auto* button = new QPushButton(text, &parent);
  button->setObjectName(id);
  button->setAutoDefault(false);
  return button;
}

void Error(const std::string& caption, const std::string& text) {
  platform::ui::ShowNotice(caption, text, platform::ui::NoticeKind::Error);
}

// The rows as the list draws them: grey grid lines, the number on a button
// face, the name, and a flag picture in each flag column the signal has.
class SignalRowDelegate : public QStyledItemDelegate {
 public:
  SignalRowDelegate(Gpp_SignalsList& list) : QStyledItemDelegate(&list), m_list(list) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    const QRect cell = option.rect;
    painter->save();
    painter->fillRect(cell, option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const int column = index.column();
    const QString text = index.data().toString();
    if (m_list.Numbered() && column == 0) {
      qDrawShadePanel(painter, cell.adjusted(0, 0, -1, -1), option.palette, false, selected ? 0 : 1);
      painter->drawText(cell.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    } else if (column == m_list.FirstDataColumn()) {
      painter->drawText(cell.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    } else if (!text.isEmpty()) {
      DrawFlag(*painter, QPoint(cell.left() + cell.width() / 2, cell.top() + 1), selected);
    }
    painter->setPen(QColor(0x80, 0x80, 0x80));
    painter->drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
    painter->drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
    painter->restore();
  }

 private:
  // A 13 x 13 pennant on its pole.
  static void DrawFlag(QPainter& painter, QPoint topLeft, bool selected) {
    painter.setPen(selected ? Qt::white : Qt::black);
    painter.drawLine(topLeft + QPoint(2, 0), topLeft + QPoint(2, 12));
    const QPoint cloth[] = {topLeft + QPoint(3, 0), topLeft + QPoint(12, 3), topLeft + QPoint(3, 6)};
    painter.setBrush(selected ? QColor(255, 255, 255) : QColor(0, 128, 0));
    painter.drawPolygon(cloth, 3);
  }
  Gpp_SignalsList& m_list;
};

std::string Title(const std::filesystem::path& path) { return path.stem().string(); }

}  // namespace

std::unique_ptr<script::EL_SignalSource> LoadSignal(const std::string& name, script::EL_LibraryReader& reader) {
  auto signal = std::make_unique<script::EL_SignalSource>(name);
  try {
    signal->LoadCompiled(reader);
  } catch (const script::EL_DeserializationError&) {
    return nullptr;  // a damaged signal is left out as a missing one is
  }
  return signal;
}

// ---- Gpp_SignalsList

Gpp_SignalsList::Gpp_SignalsList(QWidget* parent) : QTreeWidget(parent) {
  setObjectName("403");
  setRootIsDecorated(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setItemDelegate(new SignalRowDelegate(*this));
}

Gpp_SignalsList::~Gpp_SignalsList() = default;

void Gpp_SignalsList::Init(bool numbered) {
  m_numbered = numbered;
  QStringList headers;
  if (numbered) headers << QString();
  headers << L("Название", "Name") << L("Покупка", "Buy") << L("Продажа", "Sell")
          << L("ВыходИзПокупки", "Long Exit") << L("ВыходИзПродажи", "Short Exit");
  setHeaderLabels(headers);
  int column = 0;
  if (numbered) setColumnWidth(column++, 25);
  setColumnWidth(column++, 150);
  while (column < headers.size()) setColumnWidth(column++, 100);
  QPalette face = palette();
  face.setColor(QPalette::Base, face.color(QPalette::Button));
  setPalette(face);
}

void Gpp_SignalsList::Rebuild(int selected) {
  clear();
  for (std::size_t i = 0; i < m_order.size(); ++i) {
    QStringList cells;
    if (m_numbered) cells << QString::number(i + 1);
    cells << Q(m_order[i]->m_name);
    for (const int bit : kFlagBits) cells << (m_order[i]->m_info.flags & bit ? "1" : "");
    addTopLevelItem(new QTreeWidgetItem(cells));
  }
  if (selected >= 0 && selected < topLevelItemCount()) {
    setCurrentItem(topLevelItem(selected));
    topLevelItem(selected)->setSelected(true);
  }
}

void Gpp_SignalsList::AddSignal(std::unique_ptr<script::EL_SignalSource> signal) {
  if (!signal) return;
  m_order.push_back(std::move(signal));
  Rebuild(currentIndex().row());
}

void Gpp_SignalsList::AddByName(const std::string& name) {
  try {
    if (auto reader = script::EL_OpenCompiledScript(name, script::EL_SignalFileExt()))
      AddSignal(LoadSignal(name, *reader));
  } catch (const script::EL_DeserializationError&) {
    // Missing (no system library either) or damaged: not listed.
  }
}

bool Gpp_SignalsList::Contains(const std::string& name) const {
  return std::any_of(m_order.begin(), m_order.end(), [&](const auto& s) { return s->m_name == name; });
}

const script::EL_SignalSource* Gpp_SignalsList::Selected() const {
  QTreeWidgetItem* row = currentItem();
  if (!row || !row->isSelected()) return nullptr;
  return m_order[static_cast<std::size_t>(indexOfTopLevelItem(row))].get();
}

std::unique_ptr<script::EL_SignalSource> Gpp_SignalsList::TakeSelected() {
  if (!Selected()) return nullptr;
  const int row = indexOfTopLevelItem(currentItem());
  auto taken = std::move(m_order[static_cast<std::size_t>(row)]);
  m_order.erase(m_order.begin() + row);
  Rebuild(-1);
  return taken;
}

bool Gpp_SignalsList::MoveUp() {
  if (!Selected()) return false;
  const int row = indexOfTopLevelItem(currentItem());
  if (row > 0) {
    std::swap(m_order[static_cast<std::size_t>(row)], m_order[static_cast<std::size_t>(row - 1)]);
    Rebuild(row - 1);
  } else {
    std::rotate(m_order.begin(), m_order.begin() + 1, m_order.end());
    Rebuild(static_cast<int>(m_order.size()) - 1);
  }
  return true;
}

bool Gpp_SignalsList::MoveDown() {
  if (!Selected()) return false;
  const int row = indexOfTopLevelItem(currentItem());
  const int last = static_cast<int>(m_order.size()) - 1;
  if (row < last) {
    std::swap(m_order[static_cast<std::size_t>(row)], m_order[static_cast<std::size_t>(row + 1)]);
    Rebuild(row + 1);
  } else {
    std::rotate(m_order.begin(), m_order.end() - 1, m_order.end());
    Rebuild(0);
  }
  return true;
}

void Gpp_SignalsList::SortByColumn(int column) {
  const int data = column - FirstDataColumn();
  if (data < 0 || data > 4) return;
  if (data == 0) {
    std::stable_sort(m_order.begin(), m_order.end(),
                     [](const auto& a, const auto& b) { return a->m_name < b->m_name; });
  } else {
    const int bit = kFlagBits[data - 1];
    std::stable_sort(m_order.begin(), m_order.end(), [bit](const auto& a, const auto& b) {
      return (a->m_info.flags & bit) && !(b->m_info.flags & bit);
    });
  }
  Rebuild(-1);
}

std::vector<std::string> Gpp_SignalsList::Names() const {
  std::vector<std::string> names;
  for (const auto& signal : m_order) names.push_back(signal->m_name);
  return names;
}

// ---- Dlg_AvailableSignals

namespace {

// Every compiled signal: the system library's entries, then the folder's
// files; a damaged one is left out.
class SignalGatherer : public script::EL_ScriptVisitor {
 public:
  explicit SignalGatherer(Gpp_SignalsList& list) : m_list(list) {}
  void OnLibraryEntry(script::EL_ScriptLibrary& library, const std::string& entry) override {
    try {
      library.SelectEntry(entry);
      const auto dot = entry.rfind('.');
      m_list.AddSignal(LoadSignal(dot == std::string::npos ? std::string() : entry.substr(0, dot), library));
    } catch (const script::EL_DeserializationError&) {
    }
  }
  void OnFile(const std::filesystem::path& file) override {
    try {
      script::EL_LibraryReader reader(file);
      m_list.AddSignal(LoadSignal(Title(file), reader));
    } catch (const script::EL_DeserializationError&) {
    }
  }

 private:
  Gpp_SignalsList& m_list;
};

}  // namespace

Dlg_AvailableSignals::Dlg_AvailableSignals(QWidget* parent) : QDialog(parent) {
  setObjectName("Dlg_AvailableSignals");
  setWindowTitle(L("Доступные сигналы", "Available signals"));
  auto* layout = new QVBoxLayout(this);
  m_list = new Gpp_SignalsList(this);
  m_list->Init(false);
  layout->addWidget(m_list, 1);
  layout->addWidget(new QLabel(L("Примечания", "Notes"), this));
  m_notes = new QPlainTextEdit(this);
  m_notes->setObjectName("404");
  m_notes->setReadOnly(true);
  m_notes->setMaximumHeight(80);
  layout->addWidget(m_notes);
  script_dialogs::AddOkCancel(*this, *layout, L("Выбрать", "Choose"));
  resize(600, 400);
  SignalGatherer gatherer(*m_list);
  script::EL_EnumScripts(script::EL_SignalFileExt(), gatherer);
  m_list->SortByColumn(0);
  m_list->header()->setSectionsClickable(true);
  connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) { m_list->SortByColumn(column); });
  connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
    const script::EL_SignalSource* signal = m_list->Selected();
    m_notes->setPlainText(signal ? Q(signal->m_info.text) : QString());
  });
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
}

Dlg_AvailableSignals::~Dlg_AvailableSignals() = default;

void Dlg_AvailableSignals::accept() {
  m_chosen = m_list->TakeSelected();
  QDialog::accept();
}

// ---- Dlg_TradingSignalProps

Dlg_TradingSignalProps::Dlg_TradingSignalProps(script::EL_SignalInfo& info, QWidget* parent)
    : QDialog(parent), m_info(info) {
  setObjectName("Dlg_TradingSignalProps");
  setWindowTitle(L("Свойства сигнала", "Signal properties"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(L("Примечания", "Notes"), this));
  m_notes = new QPlainTextEdit(Q(info.text), this);
  m_notes->setObjectName("1128");
  layout->addWidget(m_notes);
  script_dialogs::AddOkCancel(*this, *layout);
}

void Dlg_TradingSignalProps::accept() {
  m_info.text = m_notes->toPlainText().toStdString();
  QDialog::accept();
}

// ---- General

Pg_StrategyProps_General::Pg_StrategyProps_General(const std::string& name, StrategyDefinition& definition,
                                                   bool readOnly, QWidget* parent)
    : QWidget(parent), m_definition(definition), m_isNew(name.empty()) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(L("Имя стратегии:", "Strategy name:"), this));
  m_name = new QLineEdit(Q(m_isNew ? "MyStrategy" : name), this);
  m_name->setObjectName("407");
  layout->addWidget(m_name);
  layout->addWidget(new QLabel(L("Примечания:", "Notes:"), this));
  m_notes = new QPlainTextEdit(Q(definition.notes), this);
  m_notes->setObjectName("1128");
  layout->addWidget(m_notes, 1);
  m_name->setEnabled(m_isNew && !readOnly);
  m_notes->setEnabled(!readOnly);
}

std::string Pg_StrategyProps_General::Name() const { return m_name->text().toStdString(); }

QString Pg_StrategyProps_General::Title() const {
  return m_isNew ? L("Создание новой торговой стратегии", "New trading strategy") : L("Общие", "General");
}

bool Pg_StrategyProps_General::Validate() {
  m_definition.notes = m_notes->toPlainText().toStdString();
  if (!m_isNew) return true;
  const std::string name = Name();
  if (const std::optional<std::string> problem = script::EL_ScriptNameProblem(name, kStrategyFileExt)) {
    Error(name, *problem);
    return false;
  }
  if (script::EL_ScriptExists(name + kStrategyFileExt)) {
    Error(name, LocalizedText("Такая торговая стратегия уже существует", "Such a trading strategy already exists"));
    return false;
  }
  return true;
}

// ---- Signals

Pg_StrategyProps_Signals::Pg_StrategyProps_Signals(StrategyDefinition& definition, bool readOnly, QWidget* parent)
    : QWidget(parent), m_definition(definition) {
  auto* layout = new QHBoxLayout(this);
  m_list = new Gpp_SignalsList(this);
  m_list->Init(true);
  for (const std::string& name : SignalNames(definition)) m_list->AddByName(name);
  layout->addWidget(m_list, 1);
  auto* column = new QVBoxLayout;
  QPushButton* add = Button(*this, "1028", L("Добавить", "Add"));
  QPushButton* remove = Button(*this, "434", L("Удалить", "Delete"));
  QPushButton* up = Button(*this, "435", L("Выше", "Up"));
  QPushButton* down = Button(*this, "436", L("Ниже", "Down"));
  for (QPushButton* button : {add, remove, up, down}) {
    button->setEnabled(!readOnly);
    column->addWidget(button);
  }
  column->addStretch();
  layout->addLayout(column);
  connect(add, &QPushButton::clicked, this, &Pg_StrategyProps_Signals::OnAdd);
  connect(remove, &QPushButton::clicked, this, [this] { m_list->TakeSelected(); });
  connect(up, &QPushButton::clicked, this, [this] { m_list->MoveUp(); });
  connect(down, &QPushButton::clicked, this, [this] { m_list->MoveDown(); });
}

void Pg_StrategyProps_Signals::OnAdd() {
  if (m_list->Names().size() >= kMaxStrategySignals) {
    const std::string limit = std::to_string(kMaxStrategySignals);
    Error(LocalizedText("Сигналы", "Signals"), LocalizedText("В стратегии не может быть больше " + limit + " сигналов",
                                                             "A strategy holds at most " + limit + " signals"));
    return;
  }
  Dlg_AvailableSignals dialog(this);
  if (script_dialogs::RunDialog(dialog) != QDialog::Accepted) return;
  auto chosen = dialog.TakeChosen();
  if (chosen && !m_list->Contains(chosen->m_name)) m_list->AddSignal(std::move(chosen));
}

bool Pg_StrategyProps_Signals::Validate() {
  if (m_list->Names().empty()) {
    Error(LocalizedText("Сигналы", "Signals"), LocalizedText("Список сигналов пуст", "The signal list is empty"));
    return false;
  }
  SignalNames(m_definition) = m_list->Names();
  return true;
}

// ---- the sheet

Props_TradingStrategy::Props_TradingStrategy(QWidget* parent, const std::string& name, StrategyDefinition& definition,
                                             bool readOnly)
    : QDialog(parent), m_wizard(name.empty()) {
  setObjectName("Props_TradingStrategy");
  setWindowTitle(L("Свойства стратегии", "Strategy properties") + " " + Q(name));
  auto* layout = new QVBoxLayout(this);
  m_general = new Pg_StrategyProps_General(name, definition, readOnly);
  m_signals = new Pg_StrategyProps_Signals(definition, readOnly);
  if (m_wizard) {
    auto* title = new QLabel(this);
    title->setObjectName("title");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_general);
    m_stack->addWidget(m_signals);
    layout->addWidget(m_stack, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    m_back = Button(*this, "back", L("< Назад", "< Back"));
    m_next = Button(*this, "next", L("Далее >", "Next >"));
    m_finish = Button(*this, "finish", L("Готово", "Finish"));
    QPushButton* cancel = Button(*this, "2", L("Отмена", "Cancel"));
    for (QPushButton* button : {m_back, m_next, m_finish, cancel}) row->addWidget(button);
    layout->addLayout(row);
    connect(m_back, &QPushButton::clicked, this, &Props_TradingStrategy::Back);
    connect(m_next, &QPushButton::clicked, this, &Props_TradingStrategy::Next);
    connect(m_finish, &QPushButton::clicked, this, &Props_TradingStrategy::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ShowWizardPage(0);
  } else {
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName("tabs");
    m_tabs->addTab(m_general, m_general->Title());
    m_tabs->addTab(m_signals, L("Сигналы", "Signals"));
    layout->addWidget(m_tabs, 1);
    script_dialogs::AddOkCancel(*this, *layout);
    // Leaving a page validates it; a refusal keeps the user on it.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
      if (index == m_currentTab) return;
      const bool left = m_currentTab == 0 ? m_general->Validate() : m_signals->Validate();
      if (!left) {
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(m_currentTab);
        return;
      }
      m_currentTab = index;
    });
  }
  resize(560, 380);
}

void Props_TradingStrategy::ShowWizardPage(int page) {
  m_stack->setCurrentIndex(page);
  findChild<QLabel*>("title")->setText(page == 0 ? m_general->Title() : L("Сигналы", "Signals"));
  m_back->setVisible(page == 1);
  m_next->setVisible(page == 0);
  m_finish->setVisible(page == 1);
}

void Props_TradingStrategy::Next() {
  if (m_wizard && m_stack->currentIndex() == 0 && m_general->Validate()) ShowWizardPage(1);
}

void Props_TradingStrategy::Back() {
  if (m_wizard && m_stack->currentIndex() == 1) ShowWizardPage(0);
}

void Props_TradingStrategy::accept() {
  const bool onGeneral = m_wizard ? m_stack->currentIndex() == 0 : m_tabs->currentIndex() == 0;
  if (!(onGeneral ? m_general->Validate() : m_signals->Validate())) return;
  QDialog::accept();
}

// ---- Dlg_SelectStrategy

namespace {

class StrategyGatherer : public script::EL_ScriptVisitor {
 public:
  explicit StrategyGatherer(QTreeWidget& list) : m_list(list) {}
  void OnLibraryEntry(script::EL_ScriptLibrary&, const std::string& entry) override {
    Add(entry.substr(0, entry.rfind('.')), true);
  }
  void OnFile(const std::filesystem::path& file) override { Add(Title(file), false); }
  void Add(const std::string& name, bool builtIn) {
    auto* row = new QTreeWidgetItem({Q(name), builtIn ? QString("SYS") : QString()});
    row->setData(0, Qt::UserRole, builtIn ? 1 : 0);
    m_list.addTopLevelItem(row);
  }

 private:
  QTreeWidget& m_list;
};

}  // namespace

Dlg_SelectStrategy::Dlg_SelectStrategy(QWidget* parent) : QDialog(parent) {
  setObjectName("Dlg_SelectStrategy");
  setWindowTitle(L("Выберите торговую стратегию", "Select trading strategy"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  m_list = new QTreeWidget(this);
  m_list->setObjectName("416");
  m_list->setRootIsDecorated(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setHeaderLabels({L("Название", "Name"), L("Тип", "Type")});
  m_list->setColumnWidth(0, 200);
  m_list->setColumnWidth(1, 40);
  m_list->setSortingEnabled(true);
  m_list->sortByColumn(0, Qt::AscendingOrder);
  top->addWidget(m_list, 1);
  auto* column = new QVBoxLayout;
  QPushButton* create = Button(*this, "417", L("Создать...", "Create..."));
  QPushButton* edit = Button(*this, "418", L("Редактировать...", "Edit..."));
  QPushButton* remove = Button(*this, "419", L("Удалить...", "Delete..."));
  for (QPushButton* button : {create, edit, remove}) column->addWidget(button);
  column->addStretch();
  top->addLayout(column);
  layout->addLayout(top, 1);
  script_dialogs::AddOkCancel(*this, *layout, L("Применить", "Apply"));
  resize(420, 320);
  StrategyGatherer gatherer(*m_list);
  script::EL_EnumScripts(kStrategyFileExt, gatherer);
  if (m_list->topLevelItemCount() > 0) {
    m_list->setCurrentItem(m_list->topLevelItem(0));
    m_list->topLevelItem(0)->setSelected(true);
  }
  connect(create, &QPushButton::clicked, this, &Dlg_SelectStrategy::OnCreate);
  connect(edit, &QPushButton::clicked, this, &Dlg_SelectStrategy::OnEdit);
  connect(remove, &QPushButton::clicked, this, &Dlg_SelectStrategy::OnDelete);
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
}

bool Dlg_SelectStrategy::TakeSelection() {
  QTreeWidgetItem* row = m_list->currentItem();
  if (!row || !row->isSelected()) {
    m_name.clear();
    m_builtIn = false;
    return false;
  }
  m_name = row->text(0).toStdString();
  m_builtIn = row->data(0, Qt::UserRole).toInt() == 1;
  return true;
}

void Dlg_SelectStrategy::accept() {
  if (!TakeSelection()) {
    Error(LocalizedText("Стратегия не выбрана", "No strategy selected"),
          LocalizedText("Пожалуйста выберите стратегию", "Please select a strategy"));
    return;
  }
  QDialog::accept();
}

bool Dlg_SelectStrategy::Save(const std::string& name, const StrategyDefinition& definition) {
  const std::string file = name + kStrategyFileExt;
  try {
    const std::optional<std::filesystem::path> path = platform::files::PathForWriting(script::EL_ScriptsFolder(), file);
    if (!path) throw script::EL_SerializationError();
    definition.Write(*path);
    return true;
  } catch (...) {
    // A text the file's code page cannot hold, or a folder that cannot be
    // written: the old file stays as it was.
    Error(file, LocalizedText("Не удалось сохранить файл ", "Could not save the file ") + file);
    return false;
  }
}

void Dlg_SelectStrategy::OnCreate() {
  StrategyDefinition definition;
  Props_TradingStrategy sheet(this, {}, definition, false);
  while (script_dialogs::RunDialog(sheet) == QDialog::Accepted) {
    const std::string name = sheet.General().Name();
    if (Save(name, definition)) {
      auto* row = new QTreeWidgetItem({Q(name), QString()});
      row->setData(0, Qt::UserRole, 0);
      m_list->addTopLevelItem(row);
      // The strategy just made is the one "Применить" places.
      m_list->setCurrentItem(row);
      row->setSelected(true);
      m_list->scrollToItem(row);
      return;
    }
  }
}

void Dlg_SelectStrategy::OnEdit() {
  if (!TakeSelection()) return;
  StrategyDefinition definition;
  try {
    const auto reader = script::EL_OpenCompiledScript(m_name, kStrategyFileExt);
    if (!reader) return;
    definition.Read(*reader);
  } catch (const script::EL_DeserializationError&) {
    return;  // missing or damaged: nothing to edit
  }
  const std::string name = m_name;
  const bool builtIn = m_builtIn;
  Props_TradingStrategy sheet(this, name, definition, builtIn);
  while (script_dialogs::RunDialog(sheet) == QDialog::Accepted)
    if (builtIn || Save(name, definition)) return;
}

void Dlg_SelectStrategy::OnDelete() {
  if (!TakeSelection()) return;
  if (m_builtIn) {
    Error(m_name, LocalizedText("Нельзя удалить встроенную стратегию", "Built-in strategies can't be deleted"));
    return;
  }
  if (platform::ui::AskQuestion(m_name, LocalizedText("Удалить?", "Delete?"), platform::ui::QuestionButtons::YesNo) !=
      platform::ui::BoxAnswer::Yes)
    return;
  const auto file = platform::files::FindInFolder(script::EL_ScriptsFolder(), m_name + kStrategyFileExt);
  std::error_code error;
  if (file && std::filesystem::remove(*file, error)) delete m_list->currentItem();
}

}  // namespace strategy_dialogs
