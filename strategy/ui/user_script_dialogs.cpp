/*
 * Builds the script dialogs and turns what the user picks in them into plain values the caller
 * reads afterwards. The constructors create the widgets and fill the lists from the system
 * library, the scripts folder or the caller's data; the OK handlers copy the choice into members
 * before closing, or refuse and leave the dialog open. The export and import dialogs share the
 * item moving of ScriptMoveDialog. The dialog runner and the last opened script kind are kept in
 * globals, so they outlive a single dialog.
 */
#include "strategy/ui/user_script_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <algorithm>
#include <mutex>
#include <optional>

#include "foundation/localized_text.h"
#include "platform/files/folder_case.h"
#include "platform/ui/dialogs.h"
#include "script/el_exceptions.h"
#include "script/el_library_file.h"
#include "script/el_script_library.h"

namespace script_dialogs {

namespace {

// Guards g_runner, which is replaced in SetDialogRunner and copied in RunDialog.
std::mutex g_lock;
DialogRunner g_runner;

QString Q(const std::string& text) { return QString::fromStdString(text); }
QString L(const char* russian, const char* english) { return Q(LocalizedText(russian, english)); }

// With `sorted` set, an added item lands at its place in the text order instead of at the end, so
// row numbers don't follow the order of insertion.
QListWidget* MakeList(QWidget& parent, const char* id, bool sorted) {
  auto* list = new QListWidget(&parent);
  list->setObjectName(id);
  list->setSortingEnabled(sorted);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  return list;
}

QPushButton* MakeButton(QWidget& parent, const char* id, const QString& text) {
  auto* button = new QPushButton(text, &parent);
  button->setObjectName(id);
  // A push button in a dialog is auto-default otherwise, and Enter would press it while it has the
  // focus instead of going to OK.
  button->setAutoDefault(false);
  return button;
}

std::vector<std::string> Texts(const QListWidget& list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list.count(); ++i) texts.push_back(list.item(i)->text().toStdString());
  return texts;
}

// The entries of the system library whose flags hold every bit of `mask`,
// without extension, in directory order; none when it cannot be opened.
std::vector<std::string> SystemEntries(std::uint32_t mask) {
  // The inner catch drops one entry and goes on; the outer one ends the listing, and the names
  // gathered up to then are still returned.
  std::vector<std::string> names;
  try {
    script::EL_SystemLibrary library("");
    for (const std::string& entry : library.EntryFileNames()) {
      try {
        library.SelectEntry(entry);
        // The name is cut at the first dot: "A.itl" gives "A", and a name without a dot is kept
        // whole because substr then runs to the end.
        if (library.HasFlags(mask)) names.push_back(entry.substr(0, entry.find('.')));
      } catch (const script::EL_DeserializationError&) {
        // A damaged entry is left out.
      }
    }
  } catch (const script::EL_DeserializationError&) {
    // No system library, or a damaged one.
  }
  return names;
}

// The flags of a compiled-script file, or none when it does not open as one.
std::optional<std::uint32_t> FileFlags(const std::filesystem::path& file) {
  // The reader is a temporary that lives just long enough to give its flags. Only deserialization
  // errors turn into an empty result; other exceptions pass to the caller.
  try {
    return script::EL_LibraryReader(file).Flags();
  } catch (const script::EL_DeserializationError&) {
    return std::nullopt;
  }
}

// One choice of the open dialog's kind box: its label in two languages, the file extension that
// selects scripts in the folder, and the flags that select entries in the system library.
struct Kind {
  const char* russian;
  const char* english;
  const char* extension;
  std::uint32_t mask;
};
// The position here is the index in the combo box and the value kept in g_openKind, so reordering
// the rows changes what both refer to.
const Kind kKinds[] = {
    {"Индикаторы", "Indicators", ".itl", script::EL_FlagIndicator},
    {"Функции", "Functions", ".ftl", script::EL_FlagFunction},
    {"Сигналы", "Signals", ".stl", script::EL_FlagSignal},
};
int g_openKind = 0;  // the open dialog's kind, kept for the program's run

}  // namespace

// Installing an empty function brings back the normal exec() in RunDialog.
void SetDialogRunner(DialogRunner runner) {
  std::lock_guard lock(g_lock);
  g_runner = std::move(runner);
}

QDialogButtonBox* AddOkCancel(QDialog& dialog, QBoxLayout& layout, const QString& okText) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  box->button(QDialogButtonBox::Ok)->setObjectName("1");
  box->button(QDialogButtonBox::Cancel)->setObjectName("2");
  box->button(QDialogButtonBox::Cancel)->setText(L("Отмена", "Cancel"));
  if (!okText.isEmpty()) box->button(QDialogButtonBox::Ok)->setText(okText);
  // The slot is virtual, so a dialog that overrides accept() gets its own version called here and
  // can refuse to close.
  QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout.addWidget(box);
  return box;
}

QTreeWidget* AddInputsList(QWidget& page, std::function<void()> edit) {
  auto* layout = new QVBoxLayout(&page);
  auto* list = new QTreeWidget(&page);
  list->setObjectName("1137");
  list->setRootIsDecorated(false);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setHeaderLabels({L("Параметр", "Input"), L("Выражение", "Expression")});
  // The expressions take the width the names leave: the list never scrolls
  // sideways, so choosing an expression never hides the names beside it.
  list->setColumnWidth(0, 200);
  list->header()->setStretchLastSection(true);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(list, 1);
  auto* button = new QPushButton(L("Редактировать...", "Edit..."), &page);
  button->setObjectName("1052");
  button->setAutoDefault(false);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(button);
  layout->addLayout(row);
  // Both connections hold their own copy of `edit` and end with the page, so whatever `edit`
  // captures must stay valid as long as the page does.
  QObject::connect(button, &QPushButton::clicked, &page, edit);
  QObject::connect(list, &QTreeWidget::itemDoubleClicked, &page, [edit] { edit(); });
  return list;
}

int RunDialog(QDialog& dialog) {
  DialogRunner runner;
  {
    // The runner is copied under the lock and called after its release. A dialog can stay open for
    // long and can start another one, which would lock this non-recursive mutex a second time on
    // the same thread.
    std::lock_guard lock(g_lock);
    runner = g_runner;
  }
  return runner ? runner(dialog) : dialog.exec();
}

std::vector<std::string> ScriptFileNames(const std::string& subFolder) {
  const auto folder = subFolder.empty() ? script::EL_ScriptsFolder() : script::EL_ScriptsFolder() / subFolder;
  std::vector<std::string> names;
  // The test below asks whether the file opened, not whether flags are set: a file whose flags are
  // 0 still counts. Names stay grouped by extension in the order of this list.
  for (const char* extension : {".itl", ".ftl", ".stl", ".qvs"})
    for (const auto& path : platform::files::FilesWithExtension(folder, extension))
      if (FileFlags(path)) names.push_back(path.filename().string());
  return names;
}

// ---- CUserIndicatorsDlg

CUserIndicatorsDlg::CUserIndicatorsDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("CUserIndicatorsDlg");
  setWindowTitle(L("Выберите индикатор", "Select indicator"));
  auto* layout = new QVBoxLayout(this);
  m_list = MakeList(*this, "1125", true);
  layout->addWidget(m_list);
  m_clear = new QCheckBox(L("Очистить кэш функций", "Clear the function cache"), this);
  m_clear->setObjectName("1140");
  layout->addWidget(m_clear);
  AddOkCancel(*this, *layout);
  // System entries need both flags because the library mixes the kinds. In the folder the
  // extension already tells indicators apart, so just the compiled flag is tested there. A name
  // present in both places is listed twice.
  for (const std::string& name : SystemEntries(script::EL_FlagIndicator | script::EL_FlagTree)) m_list->addItem(Q(name));
  for (const auto& path : platform::files::FilesWithExtension(script::EL_ScriptsFolder(), script::EL_IndicatorFileExt()))
    if (const auto flags = FileFlags(path); flags && (*flags & script::EL_FlagTree))
      m_list->addItem(Q(path.stem().string()));
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

bool CUserIndicatorsDlg::GetSelectedName(std::string& name) const {
  // `name` is left untouched when nothing was chosen. m_name is filled in accept(), so a cancelled
  // dialog ends here as well.
  if (m_name.empty()) return false;
  name = m_name;
  return true;
}

void CUserIndicatorsDlg::accept() {
  const auto selected = m_list->selectedItems();
  // OK without a selection still closes the dialog, with an empty name. The cache choice below is
  // taken either way, so the caller can act on it without an indicator.
  m_name = selected.isEmpty() ? std::string() : selected.front()->text().toStdString();
  m_clearCache = m_clear->isChecked();
  QDialog::accept();
}

// ---- CUserFuncPropsDlg

CUserFuncPropsDlg::CUserFuncPropsDlg(script::EL_FunctionInfo& info, QWidget* parent) : QDialog(parent), m_info(info) {
  setObjectName("CUserFuncPropsDlg");
  setWindowTitle(L("Свойства скомпилированной функции", "Compiled function properties"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(L("Описание:", "Notes:"), this));
  m_notes = new QPlainTextEdit(Q(info.text), this);
  m_notes->setObjectName("1128");
  layout->addWidget(m_notes);
  // Object names count up from `firstId` while the button group's ids count from 0: with 1058, the
  // third button is named "1060" and has id 2. The code below works with the ids from 0.
  auto group = [this, layout](const QString& title, int firstId, std::initializer_list<QString> texts) {
    auto* box = new QGroupBox(title, this);
    auto* row = new QHBoxLayout(box);
    auto* buttons = new QButtonGroup(this);
    int id = firstId;
    for (const QString& text : texts) {
      auto* radio = new QRadioButton(text, box);
      radio->setObjectName(QString::number(id));
      buttons->addButton(radio, id - firstId);
      row->addWidget(radio);
      ++id;
    }
    layout->addWidget(box);
    return buttons;
  };
  m_type = group(L("Тип результата", "Result type"), 1058,
                 {L("Числовой", "Numeric"), L("Логический", "True/False"), L("Строковый", "String")});
  m_history = group(L("Хранить предыдущие значения", "Keep previous values"), 1062, {L("Нет", "No"), L("Да", "Yes")});
  // Result types 2 and 3 select buttons 1 and 2, and any other value selects button 0. accept()
  // adds 1 to get back, so 3 becomes button 2 and then 3 again, while an unlisted value such as 7
  // is shown as numeric and saved as 1.
  m_type->button(info.resultType == 2 ? 1 : info.resultType == 3 ? 2 : 0)->setChecked(true);
  m_history->button(info.series ? 1 : 0)->setChecked(true);
  AddOkCancel(*this, *layout);
}

void CUserFuncPropsDlg::accept() {
  // m_info refers to the caller's settings and is written here alone, so Cancel leaves them as
  // they were. One button of each group has been checked since the constructor, so checkedId() is
  // not -1.
  m_info.text = m_notes->toPlainText().toStdString();
  m_info.resultType = m_type->checkedId() + 1;
  m_info.series = m_history->checkedId() == 1 ? 1 : 0;
  QDialog::accept();
}

// ---- the two-list dialogs

void ScriptMoveDialog::MoveSelected(QListWidget& from, QListWidget& to) {
  const auto selected = from.selectedItems();
  if (selected.isEmpty()) return;
  // The row has to be read before the item is taken out, since it decides which neighbour is
  // selected next.
  const int row = from.row(selected.front());
  // takeItem hands the item over to the caller, who must delete it. Only the text crosses to the
  // other list, where a new item is made from it.
  QListWidgetItem* item = from.takeItem(row);
  const QString text = item->text();
  delete item;
  if (from.count() > 0) {
    // Taking row 2 of three items leaves a count of 2, so min(2, 1) selects row 1. Taking row 0
    // selects row 0 again, which is the former second item, so repeated moves walk through the
    // list.
    from.setCurrentRow(std::min(row, from.count() - 1));
    from.currentItem()->setSelected(true);
  }
  to.addItem(text);
}

void ScriptMoveDialog::MoveAll(QListWidget& from, QListWidget& to) {
  // The texts are copied before the loop and become new items in `to`; clear() then deletes the
  // old ones. Item data other than the text would be lost.
  for (const std::string& text : Texts(from)) to.addItem(Q(text));
  from.clear();
}

void ScriptMoveDialog::MoveOnKey(QListWidget* list, QListWidget* other, int key) {
  // A list can have several entries with different keys. Installing the same filter again on a
  // list doesn't make it run twice.
  m_keys.push_back({list, other, key});
  list->installEventFilter(this);
}

bool ScriptMoveDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    for (const KeyMove& move : m_keys)
      if (watched == move.list && key == move.key) {
        // Returning true keeps the key from the list, which would otherwise also handle the arrow
        // itself. That holds even when nothing is selected and the move does nothing. Modifier
        // keys aren't compared.
        MoveSelected(*move.list, *move.other);
        return true;
      }
  }
  return QDialog::eventFilter(watched, event);
}

bool ScriptMoveDialog::TakeChosen(QListWidget& target, const std::string& caption) {
  if (target.count() == 0) {
    platform::ui::ShowNotice(caption, LocalizedText("Не выбран ни один скрипт!", "No script selected!"),
                             platform::ui::NoticeKind::Error);
    // The callers return at once on false, without calling QDialog::accept, so the dialog stays
    // open and the user can still choose. m_chosen isn't touched.
    return false;
  }
  m_chosen = Texts(target);
  return true;
}

namespace {

// The four buttons between the lists, with their ids, and what they do.
struct MoveButtons {
  // The order of these fields matters, because the dialogs fill them by position: one across, one
  // back, all across, all back.
  const char* one;
  const char* back;
  const char* all;
  const char* allBack;
};

// The actions hold bare pointers to the lists, so both lists must live as long as the column; here
// all of them belong to the same dialog. The moves back use the same functions with the lists
// swapped.
QWidget* MoveColumn(QWidget& parent, const MoveButtons& ids, QListWidget* left, QListWidget* right) {
  auto* column = new QWidget(&parent);
  auto* layout = new QVBoxLayout(column);
  layout->addStretch();
  auto add = [&](const char* id, const char* text, std::function<void()> action) {
    QPushButton* button = MakeButton(*column, id, text);
    button->setFixedWidth(40);
    QObject::connect(button, &QPushButton::clicked, column, std::move(action));
    layout->addWidget(button);
  };
  add(ids.one, ">", [left, right] { ScriptMoveDialog::MoveSelected(*left, *right); });
  add(ids.back, "<", [left, right] { ScriptMoveDialog::MoveSelected(*right, *left); });
  add(ids.all, ">>", [left, right] { ScriptMoveDialog::MoveAll(*left, *right); });
  add(ids.allBack, "<<", [left, right] { ScriptMoveDialog::MoveAll(*right, *left); });
  layout->addStretch();
  return column;
}

// Left list, buttons, right list, each list with its title above it.
void LayOutLists(QDialog& dialog, QVBoxLayout& layout, const QString& leftTitle, QListWidget* left,
                 const QString& rightTitle, QListWidget* right, const MoveButtons& ids) {
  auto* row = new QHBoxLayout;
  auto titled = [&dialog](const QString& title, QListWidget* list) {
    auto* box = new QVBoxLayout;
    box->addWidget(new QLabel(title, &dialog));
    box->addWidget(list);
    return box;
  };
  // Adding the layout gives its ownership to the row, and the row belongs to `layout` after the
  // addLayout at the end.
  row->addLayout(titled(leftTitle, left));
  row->addWidget(MoveColumn(dialog, ids, left, right));
  row->addLayout(titled(rightTitle, right));
  layout.addLayout(row);
  QObject::connect(left, &QListWidget::itemDoubleClicked, &dialog,
                   [left, right] { ScriptMoveDialog::MoveSelected(*left, *right); });
  QObject::connect(right, &QListWidget::itemDoubleClicked, &dialog,
                   [left, right] { ScriptMoveDialog::MoveSelected(*right, *left); });
}

}  // namespace

// ---- CUserIndCreateLibDlg

CUserIndCreateLibDlg::CUserIndCreateLibDlg(std::string subFolder, QWidget* parent) : ScriptMoveDialog(parent) {
  setObjectName("CUserIndCreateLibDlg");
  setWindowTitle(L("Экспорт скриптов", "Script export"));
  auto* layout = new QVBoxLayout(this);
  m_scripts = MakeList(*this, "1138", true);
  m_library = MakeList(*this, "1139", true);
  LayOutLists(*this, *layout, L("Пользовательские скрипты:", "User scripts:"), m_scripts,
              L("Библиотека:", "Library:"), m_library, {"1019", "1020", "1235", "1236"});
  // The arrows point the way the items go: Right sends one from the left list to the right one,
  // Left brings it back.
  MoveOnKey(m_scripts, m_library, Qt::Key_Right);
  MoveOnKey(m_library, m_scripts, Qt::Key_Left);
  m_sources = new QCheckBox(L("Включать исходный текст", "Include the source text"), this);
  m_sources->setObjectName("1144");
  m_sources->setChecked(true);
  layout->addWidget(m_sources);
  AddOkCancel(*this, *layout, L("Экспортировать", "Export"));
  // These names keep their extension, so "A.itl" and "A.ftl" stay two different items, and
  // Chosen() returns them in that form.
  for (const std::string& name : ScriptFileNames(subFolder)) m_scripts->addItem(Q(name));
}

void CUserIndCreateLibDlg::accept() {
  // An empty library list stops here, before the sources choice is stored and the dialog closes.
  if (!TakeChosen(*m_library, LocalizedText("Экспорт скриптов", "Script export"))) return;
  m_withSources = m_sources->isChecked();
  QDialog::accept();
}

// ---- CUserIndImportDlg

CUserIndImportDlg::CUserIndImportDlg(const std::string& displayName, const std::string& path, QWidget* parent)
    : ScriptMoveDialog(parent) {
  setObjectName("CUserIndImportDlg");
  setWindowTitle(L("Импорт скриптов из ", "Import scripts from ") + Q(displayName));
  auto* layout = new QVBoxLayout(this);
  m_library = MakeList(*this, "1139", true);
  m_import = MakeList(*this, "1138", true);
  LayOutLists(*this, *layout, L("Библиотека:", "Library:"), m_library, L("Импортировать:", "Import:"), m_import,
              {"1019", "1020", "1021", "1151"});
  MoveOnKey(m_library, m_import, Qt::Key_Right);
  MoveOnKey(m_import, m_library, Qt::Key_Left);
  m_overwriteBox = new QCheckBox(L("Затирать все существующие", "Overwrite all existing"), this);
  m_overwriteBox->setObjectName("1145");
  layout->addWidget(m_overwriteBox);
  AddOkCancel(*this, *layout, L("Импортировать", "Import"));
  try {
    // The library object lives only for this listing; the dialog keeps the entry names as texts.
    // They are shown with their extensions, unlike those from SystemEntries.
    script::EL_ScriptLibrary library(std::filesystem::path(path), "");
    for (const std::string& entry : library.EntryFileNames()) m_library->addItem(Q(entry));
  } catch (const script::EL_DeserializationError&) {
    // An unreadable library lists nothing.
  }
}

void CUserIndImportDlg::accept() {
  if (!TakeChosen(*m_import, LocalizedText("Импорт скриптов", "Script import"))) return;
  // Read only after at least one entry has been chosen; until then Overwrite() stays false.
  m_overwrite = m_overwriteBox->isChecked();
  QDialog::accept();
}

// ---- CUserIndListDlg

CUserIndListDlg::CUserIndListDlg(const std::vector<std::string>& names, QWidget* parent) : QDialog(parent) {
  setObjectName("CUserIndListDlg");
  setWindowTitle(L("Текущие индикаторы", "Current indicators"));
  auto* layout = new QHBoxLayout(this);
  // Unsorted on purpose of the index: row n of the list is names[n], and Choose returns that row.
  // Sorting would make Index() point at another indicator.
  m_list = MakeList(*this, "1148", false);
  for (const std::string& name : names) m_list->addItem(Q(name));
  layout->addWidget(m_list);
  auto* column = new QVBoxLayout;
  auto add = [this, column](const char* id, const QString& text, int action) {
    QPushButton* button = MakeButton(*this, id, text);
    // Each of these buttons closes the dialog with its action code; the work itself is left to the
    // caller.
    connect(button, &QPushButton::clicked, this, [this, action] { Choose(action); });
    column->addWidget(button);
  };
  add("1146", L("Свойства...", "Properties..."), kProperties);
  add("1147", L("Перезагрузить", "Reload"), kReload);
  add("1150", L("Пересчитать", "Recalculate"), kRecalculate);
  add("1143", L("Удалить", "Delete"), kDelete);
  column->addStretch();
  QPushButton* close = MakeButton(*this, "2", L("Закрыть", "Close"));
  // Closing this way skips Choose, so Index() and Action() both stay -1.
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  column->addWidget(close);
  layout->addLayout(column);
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { Choose(kProperties); });
}

void CUserIndListDlg::Choose(int action) {
  const auto selected = m_list->selectedItems();
  // The dialog is accepted without a selection too, with index -1, so a caller has to check
  // Index() before using it on the chart's list.
  m_index = selected.isEmpty() ? -1 : m_list->row(selected.front());
  m_action = action;
  QDialog::accept();
}

// ---- CUserScriptOpenDlg

CUserScriptOpenDlg::CUserScriptOpenDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("CUserScriptOpenDlg");
  setWindowTitle(L("Открыть скрипт", "Open script"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  m_kind = new QComboBox(this);
  m_kind->setObjectName("1142");
  for (const Kind& kind : kKinds) m_kind->addItem(L(kind.russian, kind.english));
  top->addWidget(m_kind, 1);
  QPushButton* remove = MakeButton(*this, "1143", "X");
  remove->setFixedWidth(32);
  top->addWidget(remove);
  layout->addLayout(top);
  m_list = new QTreeWidget(this);
  m_list->setObjectName("1141");
  m_list->setRootIsDecorated(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setHeaderLabels({L("Скрипт", "Script"), L("Статус", "Status")});
  m_list->setColumnWidth(0, 300);
  m_list->setColumnWidth(1, 75);
  layout->addWidget(m_list);
  AddOkCancel(*this, *layout);
  resize(420, 360);
  // The last kind is set before the signal is connected; otherwise restoring a kind other than the
  // first would fill the list here and again at the end of the constructor.
  m_kind->setCurrentIndex(g_openKind);
  connect(m_kind, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Stored as soon as the box changes, so the kind is remembered even when the dialog is then
    // cancelled.
    g_openKind = index;
    Fill();
  });
  connect(remove, &QPushButton::clicked, this, &CUserScriptOpenDlg::OnDelete);
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
  Fill();
}

void CUserScriptOpenDlg::Fill() {
  m_list->clear();
  // A combo box without a current item reports -1, which is taken as the first kind.
  const Kind& kind = kKinds[std::max(0, m_kind->currentIndex())];
  // Set with each filling rather than on OK, so that it matches the rows on show; OnDelete builds
  // the file name from it.
  m_extension = kind.extension;
  auto add = [this](const std::string& name, const std::string& status) {
    m_list->addTopLevelItem(new QTreeWidgetItem({Q(name), Q(status)}));
  };
  // System entries come first and are picked by flags, folder files by extension. The same name
  // can therefore appear twice, once as "SYS" and once with its own status.
  for (const std::string& name : SystemEntries(kind.mask)) add(name, "SYS");
  for (const auto& path : platform::files::FilesWithExtension(script::EL_ScriptsFolder(), kind.extension)) {
    const auto flags = FileFlags(path);
    if (!flags) continue;
    // The letters are added in a fixed order: a compiled file that holds its source gives "CS",
    // and one also copied from a library "CSR". A file with none of these flags is listed with an
    // empty status.
    std::string status;
    if (*flags & script::EL_FlagTree) status += 'C';
    if (*flags & script::EL_FlagSource) status += 'S';
    if (*flags & script::EL_FlagFromLibrary) status += 'R';
    add(path.stem().string(), status);
  }
}

void CUserScriptOpenDlg::OnDelete() {
  QTreeWidgetItem* row = m_list->currentItem();
  // The current row can remain after its selection was removed, so both are checked. accept()
  // makes the same test.
  if (!row || !row->isSelected()) return;
  // Copied now, because the row is deleted before the file is looked up.
  const std::string name = row->text(0).toStdString();
  if (platform::ui::AskQuestion(name, LocalizedText("Удалить?", "Delete?"), platform::ui::QuestionButtons::YesNo) !=
      platform::ui::BoxAnswer::Yes)
    return;
  // The status text is what marks a system script. The letters put together in Fill can't spell
  // "SYS", so a folder script isn't mistaken for one.
  if (row->text(1) == "SYS") {
    platform::ui::ShowNotice(name, LocalizedText("Нельзя удалить системный скрипт", "System scripts can't be deleted"),
                             platform::ui::NoticeKind::Error);
    return;
  }
  // Deleting the item also takes it out of the tree, so the list needn't be filled again.
  delete row;
  // The folder matches names in any case; the name came from its listing.
  if (const auto file = platform::files::FindInFolder(script::EL_ScriptsFolder(), name + m_extension)) {
    std::error_code error;
    // The overload with an error code reports a file system failure in `error` instead of throwing
    // out of the button's handler.
    std::filesystem::remove(*file, error);
  }
}

void CUserScriptOpenDlg::accept() {
  QTreeWidgetItem* row = m_list->currentItem();
  if (!row || !row->isSelected()) {
    platform::ui::ShowNotice(LocalizedText("Открытие скрипта", "Opening script"),
                             LocalizedText("Выберите скрипт!", "Select script!"), platform::ui::NoticeKind::Information);
    return;
  }
  // Only the name is stored here; its extension was already set by Fill. A system script and a
  // folder script of the same name give the same result.
  m_name = row->text(0).toStdString();
  QDialog::accept();
}

}  // namespace script_dialogs
