/*
 * Builds a tabbed OK/Cancel dialog and holds two process-wide hooks, one for supplying extra pages
 * and one that replaces exec(). A tab change goes through leave() of the page being left, while OK
 * runs validate() and then apply(). m_shown keeps the last permitted tab, so code that moves tabs
 * with signals blocked must update it too.
 */
#include "chart/ui/chart_properties_sheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

Gpp_ChartPagesMaker g_pagesMaker;
Gpp_SheetRunner g_runner;

}  // namespace

void SetChartPagesMaker(Gpp_ChartPagesMaker maker) { g_pagesMaker = std::move(maker); }
const Gpp_ChartPagesMaker& ChartPagesMaker() { return g_pagesMaker; }

void SetChartSheetRunner(Gpp_SheetRunner runner) { g_runner = std::move(runner); }
int RunChartSheet(Gpp_ChartPropertiesSheet& sheet) { return g_runner ? g_runner(sheet) : sheet.exec(); }

Gpp_ChartPropertiesSheet::Gpp_ChartPropertiesSheet(const QString& caption, QWidget* parent) : QDialog(parent) {
  setWindowTitle(caption);
  m_tabs = new QTabWidget(this);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  ok->setObjectName("1");
  ok->setDefault(true);
  buttons->addButton("Отмена", QDialogButtonBox::RejectRole)->setObjectName("2");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs);
  layout->addWidget(buttons);
  // Leaving a page runs its field checks; a refusal brings it back.
  connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
    if (index == m_shown || m_shown < 0 || m_shown >= m_tabs->count()) {
      m_shown = index;
      return;
    }
    // The tab has already switched here; m_shown still names the page being left.
    if (!page(m_shown)->leave()) {
      const QSignalBlocker block(m_tabs);
      m_tabs->setCurrentIndex(m_shown);
      return;
    }
    m_shown = index;
  });
}

void Gpp_ChartPropertiesSheet::addPage(Gpp_SheetPage* page, const QString& title) {
  const QSignalBlocker block(m_tabs);
  m_tabs->addTab(page, title);
  m_shown = m_tabs->currentIndex();
}

int Gpp_ChartPropertiesSheet::pageCount() const { return m_tabs->count(); }

Gpp_SheetPage* Gpp_ChartPropertiesSheet::page(int index) const {
  // The cast is unchecked and relies on tabs being added through addPage().
  return static_cast<Gpp_SheetPage*>(m_tabs->widget(index));
}

void Gpp_ChartPropertiesSheet::setActivePage(int index) {
  // A remembered index may exceed the present pages: 3 on a one-page sheet opens page 0.
  if (index < 0 || index >= m_tabs->count()) index = 0;
  // Blocked so that leave() cannot veto a move made by code, such as accept() showing a refusing
  // page.
  const QSignalBlocker block(m_tabs);
  m_tabs->setCurrentIndex(index);
  m_shown = index;
}

int Gpp_ChartPropertiesSheet::activePage() const { return m_tabs->currentIndex(); }

void Gpp_ChartPropertiesSheet::accept() {
  for (int i = 0; i < pageCount(); ++i) {
    if (!page(i)->validate()) {
      setActivePage(i);
      return;
    }
  }
  // A separate loop, so a refusal by page 2 leaves pages 0 and 1 unapplied.
  for (int i = 0; i < pageCount(); ++i) page(i)->apply();
  QDialog::accept();
}
