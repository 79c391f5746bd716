#pragma once
// The pages of a placed strategy's own sheet that edit its settings: the
// Params page (mode, pyramiding, spreads, debugging) and the View page
// (marker colours and the two marker flags, with an arrow sample per
// colour).
#include <QFrame>
#include <QWidget>

#include "platform/gdi/gdi_types.h"

class KColorPickBtn;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
struct StrategyColors;
struct StrategyProps;

namespace strategy_dialogs {

// 424 "Параметры": mode (group 437), pyramiding (group 442), spreads (440,
// 441, whole numbers) and "Отладка" (1274, shown only while debugging is
// allowed, and only in the test mode).
class Pg_StrategyProps_Params : public QWidget {
  Q_OBJECT
 public:
  Pg_StrategyProps_Params(StrategyProps& props, bool debugAllowed, QWidget* parent = nullptr);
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

}  // namespace strategy_dialogs
