#pragma once
// The input parameter dialog of a strategy's Inputs page: one signal input
// edited either as an expression (value mode) or as a range to optimise over
// ("Оптимизировать", range mode: from, to and step). OK gives the range's
// text "%g..%g:%g" in range mode, else the expression.
#include <QDialog>
#include <string>

#include "strategy/optimisation.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;

class Dlg_Strategy_ParEdit : public QDialog {
 public:
  static constexpr int kIdd = 400;

  // The input's name and its current text (a range text opens range mode).
  Dlg_Strategy_ParEdit(const std::string& name, const std::string& text, QWidget* parent = nullptr);

  // After OK: the range text in range mode, else the expression text.
  const std::string& ResultText() const { return m_result; }
  bool RangeMode() const { return m_optimise; }
  const ParamRange& Range() const { return m_range; }

  void accept() override;

 private:
  // The fields into the members; false (with the box shown) when a range
  // field holds no number.
  bool TakeFields();
  void ShowFields();
  void Layout();

  ParamRange m_range;
  std::string m_value;
  bool m_optimise = false;
  std::string m_result;
  QLineEdit* m_from;
  QLineEdit* m_to;
  QLineEdit* m_step;
  QLineEdit* m_valueEdit;
  QCheckBox* m_optimiseBox;
  QGroupBox* m_valueGroup;
  QGroupBox* m_rangeGroup;
};
