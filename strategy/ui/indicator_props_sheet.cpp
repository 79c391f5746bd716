/*
 * Builds the tabbed property sheet of a user indicator and holds back its edits until OK. The
 * sheet keeps its pages in m_pages, and accept calls OnOK on each in the order they were added.
 * General settings go straight from the widgets to the caller's settings at that point. Input
 * edits take a longer path: OnEdit opens CUserIndInputEdit, which parses the text, the parsed
 * expression waits in m_pending, and OnOK assigns it to the script.
 */
#include "strategy/ui/indicator_props_sheet.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/localized_text.h"
#include "platform/ui/dialogs.h"
#include "script/el_parser.h"
#include "script/el_script.h"
#include "script/el_variables.h"
#include "strategy/ui/user_script_dialogs.h"

namespace indicator_sheet {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
QString L(const char* russian, const char* english) { return Q(LocalizedText(russian, english)); }

QCheckBox* AddCheck(QWidget& page, QVBoxLayout& layout, const char* id, const QString& text, bool checked) {
  auto* box = new QCheckBox(text, &page);
  box->setObjectName(id);
  box->setChecked(checked);
  layout.addWidget(box);
  return box;
}

}  // namespace

// ---- General

CUserIndGenProps::CUserIndGenProps(script::EL_IndicatorSettings& settings, bool isNew, QWidget* parent)
    : SheetPage(parent), m_settings(settings) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(L("Описание:", "Notes:"), this));
  m_notes = new QPlainTextEdit(Q(settings.comment), this);
  m_notes->setObjectName("1000");
  layout->addWidget(m_notes, 1);
  m_ownScale = AddCheck(*this, *layout, "1052", L("Собственный масштаб", "Own scale"), settings.ownScale != 0);
  m_alerts = AddCheck(*this, *layout, "1053", L("Подавать сигналы", "Enable alerts"), settings.alertsEnabled != 0);
  // Starts unticked and is not stored in the settings; the caller has to ask Debug().
  m_debug = AddCheck(*this, *layout, "1126", L("Отладочный режим", "Debug mode"), false);
  // Debugging is offered only while a new indicator is being placed.
  m_debug->setVisible(isNew);
  // Disabling matters beyond hiding, because Debug() tests the enabled state.
  m_debug->setEnabled(isNew);
}

// Flags are written back as 0 or 1, so any other nonzero value that was loaded comes back as 1.
void CUserIndGenProps::OnOK() {
  m_settings.comment = m_notes->toPlainText().toStdString();
  m_settings.ownScale = m_ownScale->isChecked() ? 1 : 0;
  m_settings.alertsEnabled = m_alerts->isChecked() ? 1 : 0;
}

// Tests isEnabled rather than isVisible, since a widget stops being visible once its sheet closes
// or another tab is in front.
bool CUserIndGenProps::Debug() const { return m_debug->isEnabled() && m_debug->isChecked(); }

// ---- the input's expression

CUserIndInputEdit::CUserIndInputEdit(const std::string& name, const std::string& text, QWidget* parent)
    : QDialog(parent) {
  setObjectName("CUserIndInputEdit");
  setWindowTitle(L("Редактирование входного параметра", "Edit input"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(L("Параметр:", "Input:"), this));
  m_name = new QLineEdit(Q(name), this);
  m_name->setObjectName("1001");
  m_name->setReadOnly(true);
  QPalette red = m_name->palette();
  red.setColor(QPalette::Text, QColor(255, 0, 0));
  m_name->setPalette(red);
  layout->addWidget(m_name);
  layout->addWidget(new QLabel(L("Выражение:", "Expression:"), this));
  m_text = new QLineEdit(Q(text), this);
  m_text->setObjectName("1000");
  m_text->setMinimumWidth(320);
  layout->addWidget(m_text);
  script_dialogs::AddOkCancel(*this, *layout);
}

// Defined here because the header only forward-declares EL_ParsedExpression, and unique_ptr needs
// the complete type to delete it.
CUserIndInputEdit::~CUserIndInputEdit() = default;

std::string CUserIndInputEdit::Text() const { return m_text->text().toStdString(); }

// Hands over ownership, so a second call returns null.
std::unique_ptr<script::EL_ParsedExpression> CUserIndInputEdit::TakeExpression() { return std::move(m_parsed); }

// A null result and an exception are treated alike: the notice appears and the dialog stays open
// with the text as typed. Closing as accepted therefore implies that m_parsed is set.
void CUserIndInputEdit::accept() {
  try {
    m_parsed = script::EL_ParseExpression(Text());
  } catch (...) {
    m_parsed.reset();
  }
  if (!m_parsed) {
    platform::ui::ShowNotice(LocalizedText("Ошибка", "Error"),
                             LocalizedText("Неверно составленное выражение!", "Incorrect expression!"),
                             platform::ui::NoticeKind::Error);
    return;
  }
  QDialog::accept();
}

// ---- Inputs

CUserIndInputProps::CUserIndInputProps(script::ELang_Script& script, QWidget* parent)
    : SheetPage(parent), m_script(script) {
  m_list = script_dialogs::AddInputsList(*this, [this] { OnEdit(); });
  for (const std::string& name : script.InputNames()) {
    const script::ELang_Argument* input = script.Input(name);
    m_list->addTopLevelItem(new QTreeWidgetItem({Q(name), Q(input ? input->ValueText() : std::string())}));
  }
}

CUserIndInputProps::~CUserIndInputProps() = default;

void CUserIndInputProps::OnEdit() {
  QTreeWidgetItem* row = m_list->currentItem();
  // A tree can have a current row that is not selected; that one is not edited.
  if (!row || !row->isSelected()) return;
  const std::string name = row->text(0).toStdString();
  // Starts from the row's text, not the script's value, so a second edit continues from the first
  // although nothing is assigned yet.
  CUserIndInputEdit dialog(name, row->text(1).toStdString(), this);
  if (script_dialogs::RunDialog(dialog) != QDialog::Accepted) return;
  m_changed = true;
  row->setText(1, Q(dialog.Text()));
  // Replaces an earlier pending expression for the same input: edits to 10 and then 20 leave just
  // 20 to assign.
  m_pending[name] = dialog.TakeExpression();
}

void CUserIndInputProps::OnOK() {
  for (auto& [name, expression] : m_pending)
    if (expression) expression->AssignToInput(name, m_script);
  // Emptied so that another OnOK does not assign the same expressions again.
  m_pending.clear();
}

// ---- the sheet

CUserIndPropsSheet::CUserIndPropsSheet(script::EL_IndicatorSettings& settings, const std::string& caption, bool isNew,
                                       QWidget* parent, int startPlot)
    : QDialog(parent), m_startPlot(startPlot) {
  setObjectName("CUserIndPropsSheet");
  setWindowTitle(Q(caption));
  auto* layout = new QVBoxLayout(this);
  m_tabs = new QTabWidget(this);
  m_tabs->setObjectName("tabs");
  layout->addWidget(m_tabs);
  m_general = new CUserIndGenProps(settings, isNew, m_tabs);
  m_tabs->addTab(m_general, L("Общие", "General"));
  m_pages.push_back(m_general);
  // Unused plots get no tab and leave a null in m_plots. With plots 1 and 3 used, the tabs are
  // General, plot 1 and plot 3, so plot 3 sits at tab index 2.
  for (int k = 0; k < 4; ++k) {
    script::EL_PlotSettings& plot = settings.plots[k];
    if (!plot.used) continue;
    m_plots[k] = new CUserIndPlotProps(plot, m_tabs);
    m_tabs->addTab(m_plots[k], Q(plot.name));
    m_pages.push_back(m_plots[k]);
  }
  script_dialogs::AddOkCancel(*this, *layout);
  resize(480, 360);
}

// Pages added here come last in m_pages, so their OnOK runs after those of the General and plot
// pages.
void CUserIndPropsSheet::AddPage(SheetPage* page, const std::string& title) {
  page->setParent(m_tabs);
  m_tabs->addTab(page, Q(title));
  m_pages.push_back(page);
}

CUserIndPlotProps* CUserIndPropsSheet::PlotPage(int plot) const {
  // Plot numbers start at 1 and the array at 0; 0 and other numbers outside 1..4 give null, which
  // showEvent turns into the General page.
  return plot >= 1 && plot <= 4 ? m_plots[plot - 1] : nullptr;
}

void CUserIndPropsSheet::showEvent(QShowEvent* event) {
  // The start page is the plot's own page: page numbers skip plots
  // without one, so the plot number is no page number.
  if (!m_started) {
    // Set on the first show, so hiding and showing the sheet again keeps the tab the user chose.
    m_started = true;
    CUserIndPlotProps* start = PlotPage(m_startPlot);
    m_tabs->setCurrentWidget(start ? static_cast<QWidget*>(start) : m_general);
  }
  QDialog::showEvent(event);
}

void CUserIndPropsSheet::accept() {
  // OnOK returns nothing, so a page cannot keep the sheet open; input has to be checked earlier,
  // as CUserIndInputEdit does.
  for (SheetPage* page : m_pages) page->OnOK();
  QDialog::accept();
}

}  // namespace indicator_sheet
