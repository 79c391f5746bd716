#pragma once
// Before an optimisation starts: how much processor time it may take
// ("Слабое", "Среднее", "Сильное": choice 0, 1, 2). The choice is read
// whatever closed the dialog, so Escape keeps the initial one.
#include <QDialog>

class QRadioButton;

class Dlg_StrategyOptPriority : public QDialog {
 public:
  static constexpr int kIdd = 552;

  explicit Dlg_StrategyOptPriority(int choice, QWidget* parent = nullptr);
  // The choice of the buttons when the dialog was closed with OK, else the
  // initial one.
  int Choice() const { return m_choice; }

  void accept() override;

 private:
  int m_choice;
  QRadioButton* m_buttons[3];
};

// Runs the dialog modally (through the script dialogs' runner) and gives
// the choice.
int Gpp_ChooseOptimisationPriority(int initial, QWidget* parent = nullptr);
