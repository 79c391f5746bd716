#include "strategy/ui/user_script_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <mutex>

#include "foundation/localized_text.h"
#include "platform/files/folder_case.h"
#include "platform/ui/dialogs.h"
#include "script/el_library_file.h"
#include "script/el_script_library.h"

namespace script_dialogs {

namespace {

std::mutex g_lock;
DialogRunner g_runner;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// OK and Cancel under the dialog's controls, with the standard ids.
void AddButtons(QDialog& dialog, QVBoxLayout& layout) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  box->button(QDialogButtonBox::Ok)->setObjectName("1");
  box->button(QDialogButtonBox::Cancel)->setObjectName("2");
  QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout.addWidget(box);
}

QListWidget* MakeList(QDialog& dialog, QVBoxLayout& layout) {
  auto* list = new QListWidget(&dialog);
  list->setObjectName("1000");
  layout.addWidget(list);
  return list;
}

// A list where several rows can be chosen (selected), in list order.
void AddChoiceRows(QListWidget& list, const std::vector<std::string>& rows) {
  list.setSelectionMode(QAbstractItemView::MultiSelection);
  for (const auto& row : rows) list.addItem(Q(row));
}

std::vector<std::string> ChosenRows(const QListWidget& list) {
  std::vector<std::string> rows;
  for (int i = 0; i < list.count(); ++i)
    if (list.item(i)->isSelected()) rows.push_back(list.item(i)->text().toStdString());
  return rows;
}

bool HasExtension(const std::string& file, const char* extension) {
  return file.size() > 4 && QString::fromStdString(file.substr(file.size() - 4)).compare(extension, Qt::CaseInsensitive) == 0;
}

bool RefuseEmpty(QDialog& dialog, const std::vector<std::string>& chosen) {
  if (!chosen.empty()) return false;
  platform::ui::ShowNotice(dialog.windowTitle().toStdString(),
                           LocalizedText("Не выбран ни один скрипт!", "No script is selected!"),
                           platform::ui::NoticeKind::Error);
  return true;
}

struct Kind {
  const char* russian;
  const char* english;
  const char* extension;
};
const Kind kKinds[] = {
    {"Функции", "Functions", ".ftl"},
    {"Индикаторы", "Indicators", ".itl"},
    {"Сигналы", "Signals", ".stl"},
};
int g_openKind = 1;  // the open dialog's kind, kept for the run

}  // namespace

void SetDialogRunner(DialogRunner runner) {
  std::lock_guard lock(g_lock);
  g_runner = std::move(runner);
}

int RunDialog(QDialog& dialog) {
  DialogRunner runner;
  {
    std::lock_guard lock(g_lock);
    runner = g_runner;
  }
  return runner ? runner(dialog) : dialog.exec();
}

std::vector<std::string> ScriptFileNames(const std::string& subFolder) {
  const auto folder = subFolder.empty() ? script::EL_ScriptsFolder() : script::EL_ScriptsFolder() / subFolder;
  std::vector<std::string> names;
  for (const Kind& kind : kKinds)
    for (const auto& path : platform::files::FilesWithExtension(folder, kind.extension))
      names.push_back(path.filename().string());
  return names;
}

CUserScriptOpenDlg::CUserScriptOpenDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("CUserScriptOpenDlg");
  setWindowTitle(Q(LocalizedText("Открыть скрипт", "Open script")));
  auto* layout = new QVBoxLayout(this);
  m_kind = new QComboBox(this);
  m_kind->setObjectName("1001");
  for (const Kind& kind : kKinds) m_kind->addItem(Q(LocalizedText(kind.russian, kind.english)));
  m_kind->setCurrentIndex(g_openKind);
  layout->addWidget(m_kind);
  m_list = MakeList(*this, *layout);
  AddButtons(*this, *layout);
  connect(m_kind, &QComboBox::currentIndexChanged, this, [this](int index) {
    g_openKind = index;
    Fill();
  });
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  Fill();
}

void CUserScriptOpenDlg::Fill() {
  m_list->clear();
  const char* extension = kKinds[m_kind->currentIndex()].extension;
  // The system library's scripts of the kind first, then the folder's.
  std::vector<std::string> names;
  try {
    script::EL_SystemLibrary library("");
    for (const auto& entry : library.EntryFileNames())
      if (HasExtension(entry, extension)) names.push_back(entry.substr(0, entry.size() - 4));
  } catch (const script::EL_DeserializationError&) {
    // No system library.
  }
  for (const auto& path : platform::files::FilesWithExtension(script::EL_ScriptsFolder(), extension))
    names.push_back(path.stem().string());
  for (const auto& name : names) m_list->addItem(Q(name));
  if (m_list->count()) m_list->setCurrentRow(0);
}

void CUserScriptOpenDlg::accept() {
  if (!m_list->currentItem()) return;
  m_extension = kKinds[m_kind->currentIndex()].extension;
  m_name = m_list->currentItem()->text().toStdString();
  QDialog::accept();
}

CUserIndCreateLibDlg::CUserIndCreateLibDlg(std::string subFolder, QWidget* parent) : QDialog(parent) {
  setObjectName("CUserIndCreateLibDlg");
  setWindowTitle(Q(LocalizedText("Создание библиотеки", "Create library")));
  auto* layout = new QVBoxLayout(this);
  m_list = MakeList(*this, *layout);
  AddChoiceRows(*m_list, ScriptFileNames(subFolder));
  m_sources = new QCheckBox(Q(LocalizedText("С исходными текстами", "With sources")), this);
  m_sources->setObjectName("1002");
  m_sources->setChecked(true);
  layout->addWidget(m_sources);
  AddButtons(*this, *layout);
}

void CUserIndCreateLibDlg::accept() {
  m_chosen = ChosenRows(*m_list);
  if (RefuseEmpty(*this, m_chosen)) return;
  m_withSources = m_sources->isChecked();
  QDialog::accept();
}

CUserIndImportDlg::CUserIndImportDlg(const std::string& path, QWidget* parent) : QDialog(parent) {
  setObjectName("CUserIndImportDlg");
  setWindowTitle(Q(LocalizedText("Импорт скриптов", "Script import")));
  auto* layout = new QVBoxLayout(this);
  m_list = MakeList(*this, *layout);
  try {
    script::EL_ScriptLibrary library(std::filesystem::path(path), "");
    AddChoiceRows(*m_list, library.EntryFileNames());
  } catch (const script::EL_DeserializationError&) {
    layout->insertWidget(0, new QLabel(Q(LocalizedText("Библиотека повреждена", "The library is damaged")), this));
  }
  m_overwrite_box = new QCheckBox(Q(LocalizedText("Заменять без вопросов", "Replace without asking")), this);
  m_overwrite_box->setObjectName("1003");
  layout->addWidget(m_overwrite_box);
  AddButtons(*this, *layout);
}

void CUserIndImportDlg::accept() {
  m_chosen = ChosenRows(*m_list);
  if (RefuseEmpty(*this, m_chosen)) return;
  m_overwrite = m_overwrite_box->isChecked();
  QDialog::accept();
}

}  // namespace script_dialogs
