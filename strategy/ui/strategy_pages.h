#pragma once
// A placed strategy's own sheet and its pages: the Params page (mode,
// pyramiding, spreads, debugging), the View page (marker colours and the
// two marker flags, with an arrow sample per colour) and one Inputs page per
// signal (its input texts, each a value or a range to optimise over).
#include <QDialog>
#include <QFrame>
#include <QWidget>
#include <vector>

#include "platform/gdi/gdi_types.h"

class KColorPickBtn;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QTabWidget;
class QTreeWidget;
class StrategySignal;
struct StrategyColors;
struct StrategyProps;
struct StrategySheetRequest;

namespace strategy_dialogs {

// 424 "Параметры": mode (group 437), pyramiding (group 442), spreads (440,
// 441, whole numbers, typed with a decimal comma or point or none) and
// "Отладка" (1274, shown only while debugging is allowed, and only in the
// test mode).
class Pg_StrategyProps_Params : public QWidget {
  Q_OBJECT
 public:
  Pg_StrategyProps_Params(StrategyProps& props, bool debugAllowed, QWidget* parent = nullptr);
  // Leaving with a spread that is no whole number ("0,5", "abc", empty) is
  // refused with a box, the keys in that spread.
  bool Validate();
  // Writes the values back when mode, pyramiding or a spread changed.
  void OnOK();
  bool Changed() const { return m_changed; }
  bool Debug() const;

 private:
  void OnMode(int mode);
  StrategyProps& m_props;
  bool m_debugAllowed;
  bool m_changed = false;
  QButtonGroup* m_mode;
  QButtonGroup* m_pyramiding;
  QLineEdit* m_buySpread;
  QLineEdit* m_sellSpread;
  QCheckBox* m_debug;
};

// A marker sample (427, 429, 431, 433): the trade arrow in its button's
// colour on the page's background.
class StrategyArrowSample : public QFrame {
  Q_OBJECT
 public:
  StrategyArrowSample(KColorPickBtn& button, bool down, bool withBase, platform::gdi::COLORREF background,
                      QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  KColorPickBtn& m_button;
  bool m_down, m_withBase;
  platform::gdi::COLORREF m_background;
};

// 421 "Вид": the two marker flags (445, 446) and the four colours (426 LE,
// 428 LX, 430 SE, 432 SX).
class Pg_StrategyProps_View : public QWidget {
  Q_OBJECT
 public:
  Pg_StrategyProps_View(StrategyProps& props, StrategyColors& colors, platform::gdi::COLORREF background,
                        QWidget* parent = nullptr);
  void OnOK();

 private:
  StrategyProps& m_props;
  StrategyColors& m_colors;
  QCheckBox* m_priceFlag;
  QCheckBox* m_orderName;
  KColorPickBtn* m_buttons[4];
};

// 423 "Входные данные", titled with the signal's name: its input texts
// (1137: name, expression, in name order); "Редактировать..." (1052) or a
// double click edits the selected one as a value or a range.
class Pg_StrategyProps_Inputs : public QWidget {
  Q_OBJECT
 public:
  explicit Pg_StrategyProps_Inputs(StrategySignal& signal, QWidget* parent = nullptr);
  // Every row's text back into the signal's input texts.
  void OnOK();
  bool Modified() const { return m_modified; }
  void OnEdit();

 private:
  StrategySignal& m_signal;
  QTreeWidget* m_list;
  bool m_modified = false;
};

// The strategy's own sheet, captioned with its name: Params, View and one
// Inputs page per signal in signal order; OK and Cancel. The pages work on
// the request's copies (the signals' input texts in place), only on OK.
class StrategyPropsSheet : public QDialog {
  Q_OBJECT
 public:
  explicit StrategyPropsSheet(StrategySheetRequest& request, QWidget* parent = nullptr);
  Pg_StrategyProps_Params& Params() const { return *m_params; }
  Pg_StrategyProps_View& View() const { return *m_view; }
  const std::vector<Pg_StrategyProps_Inputs*>& Inputs() const { return m_inputs; }
  QTabWidget* Tabs() const { return m_tabs; }
  // Whether an Inputs page changed an input text.
  bool InputsModified() const;
  void accept() override;

 private:
  QTabWidget* m_tabs;
  Pg_StrategyProps_Params* m_params;
  Pg_StrategyProps_View* m_view;
  std::vector<Pg_StrategyProps_Inputs*> m_inputs;
};

}  // namespace strategy_dialogs
