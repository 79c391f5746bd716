/*
 * Edits one strategy input as a plain expression or as a from/to/step range, with a check box to
 * switch. The constructor parses the incoming text to pick the mode and fill m_range and m_value;
 * ShowFields then copies those members into the widgets and Layout shows the current mode's group.
 * TakeFields goes the other way, from widgets to members, both when the mode changes and on OK.
 * accept checks what was taken and builds m_result, which stays empty until then.
 */
#include "strategy/ui/dlg_strategy_paredit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/field_refusal.h"
#include "foundation/localized_text.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "resources/string_ids.h"
#include "script/el_parser.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A range field. No validator: one that refuses keys would drop a decimal
// comma unseen ("3,0" read as 30); the text is read whole on OK.
QLineEdit* NumberEdit(QWidget* parent, const char* id) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(id);
  return edit;
}

// A range value as the fields show numbers: the chart's decimal separator.
QString Shown(double value) { return Q(platform::text::ShownDecimal(FormatInputValue(value))); }

// An input's value typed as a plain number with a decimal comma is the
// number with a point, which is how the script reads numbers; any other
// text (an expression) stays as typed.
std::string ValueText(const std::string& typed) {
  // A comma alone proves nothing, since it also separates arguments: "3,5" is a number and becomes
  // "3.5", while "Max(3,5)" is no number and is returned untouched.
  if (typed.find(',') == std::string::npos || !platform::text::ParseTypedNumber(typed)) return typed;
  std::string text = typed;
  std::replace(text.begin(), text.end(), ',', '.');
  return text;
}

std::string AppTitle() { return RuResString(IDS_APP_TITLE).GetText(); }

}  // namespace

Dlg_Strategy_ParEdit::Dlg_Strategy_ParEdit(const std::string& name, const std::string& text, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(Q(LocalizedText("Входной параметр", "Input parameter")));
  setObjectName(QString::number(kIdd));
  auto* layout = new QVBoxLayout(this);

  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel(Q(LocalizedText("Название", "Name")), this));
  auto* nameEdit = new QLineEdit(Q(name), this);
  nameEdit->setObjectName("407");
  nameEdit->setReadOnly(true);
  nameRow->addWidget(nameEdit);
  layout->addLayout(nameRow);

  m_valueGroup = new QGroupBox(Q(LocalizedText("Значение", "Value")), this);
  auto* valueLayout = new QVBoxLayout(m_valueGroup);
  m_valueEdit = new QLineEdit(m_valueGroup);
  m_valueEdit->setObjectName("1099");
  valueLayout->addWidget(m_valueEdit);
  layout->addWidget(m_valueGroup);

  m_rangeGroup = new QGroupBox(Q(LocalizedText("Варьировать", "Vary")), this);
  m_rangeGroup->setObjectName("414");
  auto* rangeLayout = new QFormLayout(m_rangeGroup);
  m_from = NumberEdit(m_rangeGroup, "408");
  m_to = NumberEdit(m_rangeGroup, "409");
  m_step = NumberEdit(m_rangeGroup, "410");
  const char* labels[3][2] = {{"411", "От"}, {"412", "До"}, {"413", "С шагом"}};
  QLineEdit* edits[3] = {m_from, m_to, m_step};
  for (int i = 0; i < 3; ++i) {
    auto* label = new QLabel(Q(labels[i][1]), m_rangeGroup);
    label->setObjectName(labels[i][0]);
    rangeLayout->addRow(label, edits[i]);
  }
  layout->addWidget(m_rangeGroup);

  m_optimiseBox = new QCheckBox(Q(LocalizedText("Оптимизировать", "Optimize")), this);
  m_optimiseBox->setObjectName("420");
  layout->addWidget(m_optimiseBox);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = new QPushButton(Q(LocalizedText("Ввод", "Enter")), this);
  ok->setObjectName("1");
  ok->setDefault(true);
  auto* cancel = new QPushButton(Q(LocalizedText("Отмена", "Cancel")), this);
  cancel->setObjectName("2");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  // accept is virtual, so the click runs this class's checks before the dialog can close.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // A range text opens range mode with its from as the value; any other
  // text is the value, and its number starts the range.
  m_optimise = m_range.Parse(text);
  // For "1..10:2" the value becomes "1", so leaving range mode shows an expression rather than the
  // range text.
  m_value = m_optimise ? FormatInputValue(m_range.from) : text;
  ShowFields();
  Layout();
  // clicked is emitted for a click, not for setChecked, so ShowFields cannot trigger a mode
  // change.
  connect(m_optimiseBox, &QCheckBox::clicked, this, [this](bool on) {
    // Runs while m_optimise still holds the mode being left, because TakeFields judges unreadable
    // range fields by it.
    TakeFields();
    m_optimise = on;
    Layout();
  });
}

void Dlg_Strategy_ParEdit::ShowFields() {
  m_from->setText(Shown(m_range.from));
  m_to->setText(Shown(m_range.to));
  m_step->setText(Shown(m_range.step));
  m_valueEdit->setText(Q(m_value));
  m_optimiseBox->setChecked(m_optimise);
}

void Dlg_Strategy_ParEdit::Layout() {
  m_rangeGroup->setVisible(m_optimise);
  // One group is visible at a time; the hidden one keeps its text, so switching back loses nothing
  // typed.
  m_valueGroup->setVisible(!m_optimise);
  (m_optimise ? m_from : m_valueEdit)->setFocus();
}

// Stores the fields one by one, so a refusal at the step leaves from and to already updated in
// m_range; a caller that needs a whole range must test the result.
bool Dlg_Strategy_ParEdit::TakeFields() {
  m_value = ValueText(m_valueEdit->text().toStdString());
  QLineEdit* edits[3] = {m_from, m_to, m_step};
  // Parallel to edits and names: index i means the same quantity in all three.
  double* values[3] = {&m_range.from, &m_range.to, &m_range.step};
  const FieldName names[3] = {{"От", "From"}, {"До", "To"}, {"С шагом", "Step"}};
  for (int i = 0; i < 3; ++i) {
    const auto number = platform::text::ParseTypedNumber(edits[i]->text().toStdString());
    if (!number) {
      // In value mode an unreadable range field leaves the earlier number in m_range and raises no
      // message.
      if (!m_optimise) continue;  // only range mode reads the range
      platform::ui::ShowNotice(AppTitle(), NoNumberText(names[i], edits[i]->text().toStdString()),
                               platform::ui::NoticeKind::Warning);
      edits[i]->setFocus();
      edits[i]->selectAll();
      return false;
    }
    *values[i] = *number;
  }
  return true;
}

void Dlg_Strategy_ParEdit::accept() {
  if (!TakeFields()) return;
  if (m_optimise) {
    // The range must run in the direction of its step: 1..10:2 and 10..1:-3 pass, while 5..5:1 is
    // refused because its end is not above its start.
    const char* refusal = nullptr;
    if (m_range.step == 0)
      refusal = "Шаг не может быть равен 0";
    else if (m_range.step < 0 && m_range.to >= m_range.from)
      refusal = "При отрицательном шаге начальное значение должно быть больше конечного";
    else if (m_range.step > 0 && m_range.to <= m_range.from)
      refusal = "При положительном шаге конечное значение должно быть больше начального";
    if (refusal) {
      platform::ui::ShowNotice(AppTitle(), refusal, platform::ui::NoticeKind::Warning);
      return;
    }
    m_result = m_range.Format();
  } else {
    bool parsed = false;
    // Parsing is only a check here: the parsed object is discarded, and a null result and an
    // exception both count as a bad expression.
    try {
      parsed = script::EL_ParseExpression(m_value) != nullptr;
    } catch (...) {
      parsed = false;
    }
    // The text is kept even so: the user was told.
    if (!parsed)
      platform::ui::ShowNotice(LocalizedText("Ошибка", "Error"),
                               LocalizedText("Неверно составленное выражение!", "Incorrect expression!"),
                               platform::ui::NoticeKind::Error);
    m_result = m_value;
  }
  // Closes the dialog as accepted, so m_result has to be set before this call.
  QDialog::accept();
}
