/*
 * Asks for one of three processor loads and returns it as 0, 1 or 2. The constructor checks the
 * button of the initial choice, accept copies the checked button's index into m_choice, and the
 * closing function reads that after the dialog has ended.
 */
#include "strategy/ui/dlg_strategy_opt_priority.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/localized_text.h"
#include "strategy/ui/user_script_dialogs.h"

// The choice is used as an index into m_buttons, so it is forced into range first: -1 or 3 becomes
// 1, the middle button.
Dlg_StrategyOptPriority::Dlg_StrategyOptPriority(int choice, QWidget* parent)
    : QDialog(parent), m_choice(choice < 0 || choice > 2 ? 1 : choice) {
  setWindowTitle(QString::fromStdString(LocalizedText("Оптимизация стратегии", "Strategy optimization")));
  setObjectName(QString::number(kIdd));
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(QString::fromStdString(LocalizedText(
                              "Сейчас начнется процесс оптимизации стратегии. Выберите потретребление ресурсов процессора",
                              "The strategy optimization starts now. Choose the processor load")),
                          this);
  text->setWordWrap(true);
  layout->addWidget(text);
  const char* names[3] = {"Слабое", "Среднее", "Сильное"};
  const char* ids[3] = {"1233", "1234", "1235"};
  auto* row = new QHBoxLayout;
  // The radio buttons share one parent, which makes Qt keep them exclusive without a button group.
  for (int i = 0; i < 3; ++i) {
    m_buttons[i] = new QRadioButton(QString::fromUtf8(names[i]), this);
    m_buttons[i]->setObjectName(ids[i]);
    row->addWidget(m_buttons[i]);
  }
  m_buttons[m_choice]->setChecked(true);
  layout->addLayout(row);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("1");
  ok->setDefault(true);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void Dlg_StrategyOptPriority::accept() {
  for (int i = 0; i < 3; ++i)
    if (m_buttons[i]->isChecked()) m_choice = i;
  QDialog::accept();
}

int Gpp_ChooseOptimisationPriority(int initial, QWidget* parent) {
  Dlg_StrategyOptPriority dialog(initial, parent);
  // The runner's result isn't needed, since m_choice changes only in accept.
  script_dialogs::RunDialog(dialog);
  return dialog.Choice();
}
