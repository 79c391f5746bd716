// The chart view's user side: the chart's part of the window menu, its
// commands, keys, mouse and wheel.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include "chart/drawing_tools.h"
#include "chart/period_text.h"
#include "chart/price_chart.h"
#include "chart/ui/chart_view.h"
#include "foundation/localized_text.h"
#include "platform/ui/dialogs.h"
#include "resources/string_ids.h"
#include "strategy/chart_script_objects.h"
#include "strategy/script_host_ui.h"
#include "strategy/trading_strategy.h"
#include "strategy/user_indicator.h"

namespace {

// Shared by the zoom commands, the Up and Down keys and Wheel() with Shift, so one step has the
// same factor by whichever way it is asked for.
constexpr double kZoomFactor = 1.5;
constexpr int kTipWidth = 640;
// The index in this table is a command's offset from kCmdPeriodFirst: kCmdPeriodFirst + 4 stands
// for 30. The menu loop, OnCommand and OnUpdateCommand use a literal 8 as its length, so the
// entries, that 8 and the block of command ids have to change together.
constexpr int kPeriods[] = {0, 1, 5, 15, 30, 60, 240, 1440};

// Wait cursor for the length of a deletion.
struct WaitCursor {
  // Qt keeps override cursors on a stack, so each set needs its restore. Leaving that to the
  // destructor covers the early return in the delete command as well as the normal way out.
  WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// The script output window's command (F8).
constexpr int kCmdScriptOutput = 32983;

// The view's script output as its output window reads, clears and follows it.
class ViewScriptOutput : public ScriptOutputSource {
 public:
  explicit ViewScriptOutput(Gpp_ChartView& view) : m_view(view) {}
  std::string OutputText() override { return m_view.GetScriptOutput(); }
  void ClearOutput() override { m_view.ClearScriptOutput(); }
  void SetOutputListener(std::function<void()> listener) override { m_view.SetOutputListener(std::move(listener)); }

 private:
  // Held by reference and not owned: the view has to outlive this object, which OnCommand makes on
  // its stack for the length of one call.
  Gpp_ChartView& m_view;
};

// A menu text with the first of its letters or digits that no other item of
// `menu` has as its underlined one marked as its own: the period names are
// made from words the menu does not choose.
QString WithFreeLetter(const QString& text, const QMenu* menu) {
  // Collects the marked letters of the menu in upper case, so that case makes no difference. The
  // item being marked is already in the menu, but its own text has no mark yet and adds nothing.
  QString taken;
  for (const QAction* other : menu->actions()) {
    const QString shown = other->text();
    const qsizetype at = shown.indexOf('&');
    if (at >= 0 && at + 1 < shown.size()) taken += shown[at + 1].toUpper();
  }
  // Stops at the tab, because the shortcut text behind it is not part of the name. With "1 abc"
  // marked as "&1 abc", a following "1 xyz" passes over the taken 1 and the space and becomes "1
  // &xyz". When no character is free the text comes back unmarked.
  for (qsizetype i = 0; i < text.size() && text[i] != '\t'; ++i)
    if (text[i].isLetterOrNumber() && !taken.contains(text[i].toUpper())) return text.left(i) + '&' + text.mid(i);
  return text;
}

}  // namespace

void Gpp_ChartView::BuildChartMenu() {
  QMenu* menu = ContextMenu();
  // The menu is filled once. The flag is set only after ContextMenu() has given a menu, so a call
  // that comes too early leaves the way open for a later one.
  if (!menu || m_chartMenuBuilt) return;
  m_chartMenuBuilt = true;
  // Puts the command id into the action's data, where the aboutToShow handler below reads it back,
  // and sends the click through OnCommand, the path the shortcut keys mostly take too. With the
  // view as the connection's context, the connection ends with the view.
  auto item = [this](QMenu* to, const std::string& text, int id) {
    QAction* action = to->addAction(QString::fromStdString(text));
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    return action;
  };
  auto popup = [menu](const std::string& title) { return menu->addMenu(QString::fromStdString(title)); };
  item(menu, LocalizedText("&Данные", "&Data") + "...\tSPACE", kCmdData);
  menu->addSeparator();
  item(menu, "&Увеличить\t+", kCmdZoomIn);
  item(menu, "Уме&ньшить\t-", kCmdZoomOut);
  item(menu, "&100%\t*", kCmdZoomReset);
  QMenu* scale = popup("Сменить &масштаб графика");
  for (int i = 0; i < 8; ++i) {
    std::string text = Gpp_PeriodLongText(kPeriods[i]);
    // These two names get a count in front, which also gives WithFreeLetter a digit to try first.
    if (kPeriods[i] == 60 || kPeriods[i] == 1440) text = "1 " + text;
    QAction* action = item(scale, text, kCmdPeriodFirst + i);
    // Has to follow the adding of the item and run in menu order: the letter depends on what the
    // items before it have taken.
    action->setText(WithFreeLetter(action->text(), scale));
    action->setCheckable(true);
  }
  menu->addSeparator();
  QMenu* add = popup("Доб&авить");
  item(add, "&Индикатор...\tINS", kCmdInsertIndicator);
  item(add, "С&тратегию...\tCtrl+INS", kCmdInsertStrategy);
  add->addSeparator();
  item(add, "&Горизонтальную линию", kCmdHorizontalLine);
  item(add, "&Вертикальную линию", kCmdVerticalLine);
  item(add, "П&роизвольную линию", kCmdCustomLine);
  add->addSeparator();
  item(add, "Т&екст", kCmdText);
  item(add, "&Уровни Фибоначчи", kCmdFiboRetracement);
  item(add, "&Дуги Фибоначчи", kCmdFiboArcs);
  item(add, "Веер &Фибоначчи", kCmdFiboFan);
  QMenu* remove = popup("Уда&лить");
  item(remove, "&Выделенный объект\tDEL", kCmdDeleteSelected);
  remove->addSeparator();
  item(remove, "Все &линии", kCmdDeleteLines);
  item(remove, "Все &индикаторы", kCmdDeleteIndicators);
  item(remove, "Все &надписи", kCmdDeleteTexts);
  remove->addSeparator();
  item(remove, "Все &объекты\tCtrl+DEL", kCmdDeleteAll);
  QMenu* view = popup("&Просмотреть");
  item(view, "&Тики...", kCmdTickPicker);
  item(view, "&Список всех объектов...\tSPACE", kCmdObjectsList);
  view->addSeparator();
  QAction* performanceReport = item(view, "&Отчет о доходности стратегии...\tF4", kCmdPerformanceReport);
  QAction* optimisationReport = item(view, "Отчет о о&птимизации стратегии...", kCmdOptimizationReport);
  view->addSeparator();
  item(view, "Отла&дочный вывод...\tF8", kCmdScriptOutput);
  QMenu* show = popup("Пока&зывать");
  item(show, "&Сетку\tG", kCmdGrid)->setCheckable(true);
  item(show, "&Перекрестье\tX", kCmdCrossHairs)->setCheckable(true);
  item(show, "&Линию текущей цены\tP", kCmdPriceLine)->setCheckable(true);
  item(show, "&Новостную линию\tN", kCmdNewsLine)->setCheckable(true);
  item(show, "&Открытые позиции\tT", kCmdTradeLines)->setCheckable(true);
  item(show, "Отложенные о&рдера\tY", kCmdPendingOrderLines)->setCheckable(true);
  QMenu* operations = popup("Д&ействия");
  item(operations, "&Пересчитать все индикаторы\tF5", kCmdRefresh);
  QMenu* properties = popup("&Свойства");
  item(properties, "&Выделенного объекта...\tENTER", kCmdEditSelected);
  properties->addSeparator();
  item(properties, "&Стиль графика...", kCmdChartStyle);
  item(properties, "&Цветовой схемы...", kCmdColorScheme);
  menu->addSeparator();
  item(menu, "Пе&чать", kCmdPrint);
  QMenu* exports = popup("&Экспорт");
  item(exports, "&Омега...", kCmdExportOmega);
  item(exports, "&Метасток...", kCmdExportMetastock);
  menu->addSeparator();
  item(menu, LocalizedText("Сохранить &картинку", "Save &picture") + "...\tS", kCmdSavePicture);
  // Checks and enabled states are worked out each time the window menu is about to open, not when
  // a command runs. Changes made by key or by another window are therefore picked up, and the
  // check that Qt flips by itself on a click is set again from the chart's real state.
  connect(menu, &QMenu::aboutToShow, this, [this, scale, show, performanceReport, optimisationReport] {
    performanceReport->setEnabled(m_graph->strategy() != nullptr);
    optimisationReport->setEnabled(HasOptimisationReport());
    // The first test keeps an action whose data lies below the period block from indexing in front
    // of the table.
    for (QAction* a : scale->actions()) a->setChecked(a->data().toInt() - kCmdPeriodFirst >= 0 &&
                                                      kPeriods[a->data().toInt() - kCmdPeriodFirst] == m_params.m_period);
    for (QAction* a : show->actions()) {
      // A line or cross-hairs object that exists counts as shown; the grid and the current price
      // line have flags of their own. An item added to this submenu needs a case here, or its
      // check will not follow the chart.
      switch (a->data().toInt()) {
        case kCmdGrid: a->setChecked(m_graph->grid()); break;
        case kCmdPriceLine: a->setChecked(m_graph->currentPriceLineShown()); break;
        case kCmdCrossHairs: a->setChecked(m_graph->crossHairs() != nullptr); break;
        case kCmdNewsLine: a->setChecked(m_graph->newsLine() != nullptr); break;
        case kCmdTradeLines: a->setChecked(m_graph->openTradeLines() != nullptr); break;
        case kCmdPendingOrderLines: a->setChecked(m_graph->pendingOrderLines() != nullptr); break;
        default: break;
      }
    }
  });
}

// Works on a copy and leaves m_params alone, so that ChangeParams can still compare or refuse the
// new set against the present one.
void Gpp_ChartView::SetPeriod(int period) {
  Npp_ChartParams params = m_params;
  params.m_period = period;
  ChangeParams(params);
}

// The keys L, B and C come here with types 0, 1 and 2. A type that canSwitchChartType refuses
// leaves the chart as it is.
void Gpp_ChartView::SwitchType(int type) {
  if (!canSwitchChartType(type)) return;
  m_graph->priceChart().setType(type, true);
  InvalidateChart();
}

// Returns true for a command the view has dealt with. A case that ends in break goes on to the
// repaint at the bottom; a case that returns skips it, because it has opened a window, picked a
// tool or changed nothing. Ids not listed go to the base class. The menu, the keys and the frame's
// buttons rely on this one switch.
bool Gpp_ChartView::OnCommand(int id) {
  if (id >= kCmdPeriodFirst && id < kCmdPeriodFirst + 8) {
    SetPeriod(kPeriods[id - kCmdPeriodFirst]);
    return true;
  }
  // Picking a tool changes nothing on the chart yet, so this leaves without a repaint; the mouse
  // handlers pass the presses that follow to the same graph.
  auto tool = [this](Gpp_ToolKind kind) {
    m_graph->selectTool(kind);
    return true;
  };
  switch (id) {
    case kCmdZoomIn: m_graph->zoomIn(kZoomFactor); break;
    case kCmdZoomOut: m_graph->zoomOut(kZoomFactor); break;
    case kCmdZoomReset: m_graph->resetRulers(); break;
    // The number is the sheet's page to open on. Four commands share the sheet with pages 0 to 3,
    // while the Space key passes -1 instead of a page.
    case kCmdData: ShowProperties(0); return true;
    case kCmdColorScheme: ShowProperties(1); return true;
    case kCmdChartStyle: ShowProperties(2); return true;
    case kCmdObjectsList: ShowProperties(3); return true;
    case kCmdEditSelected:
      // With nothing selected the command falls back to page 3, the same one as kCmdObjectsList.
      // With a selection, the chart is repainted only if editSelected reports true.
      if (!m_graph->selected()) ShowProperties(3);
      else if (m_graph->editSelected(&m_runState)) break;
      return true;
    case kCmdDeleteSelected:
    case kCmdDeleteSelectedKey: {
      WaitCursor wait;
      // False means there is nothing to redraw. The wait cursor is put back on this return too.
      if (!m_graph->deleteSelected()) return true;
      break;
    }
    case kCmdDeleteLines: {
      WaitCursor wait;
      // One menu item covers three object classes, and deleteObjects takes one class id a call.
      for (const int classId : {4, 3, 5}) m_graph->deleteObjects(classId, false);
      break;
    }
    case kCmdDeleteIndicators: {
      WaitCursor wait;
      m_graph->deleteObjects(2, false);
      break;
    }
    case kCmdDeleteTexts: {
      WaitCursor wait;
      m_graph->deleteObjects(7, false);
      break;
    }
    case kCmdDeleteAll:
    case kCmdDeleteAllKey:
      // The question is asked before any WaitCursor exists, so the pointer stays normal over the
      // box. An answer other than Yes leaves the chart untouched.
      if (platform::ui::AskQuestion(CaptionText(), LocalizedText("Удалить все графические объекты?",
                                                                 "Do you want to delete all objects from the chart?"),
                                    platform::ui::QuestionButtons::YesNo) != platform::ui::BoxAnswer::Yes)
        return true;
      {
        WaitCursor wait;
        // -1 in place of a class id takes the objects of whatever class.
        m_graph->deleteObjects(-1, false);
      }
      break;
    case kCmdHorizontalLine: return tool(Gpp_ToolKind::HorizontalLine);
    case kCmdVerticalLine: return tool(Gpp_ToolKind::VerticalLine);
    case kCmdCustomLine: return tool(Gpp_ToolKind::Line);
    case kCmdText: return tool(Gpp_ToolKind::Text);
    case kCmdFiboRetracement: return tool(Gpp_ToolKind::FibonacciRetracement);
    case kCmdFiboArcs: return tool(Gpp_ToolKind::FibonacciArcs);
    case kCmdFiboFan: return tool(Gpp_ToolKind::FibonacciFan);
    case kCmdTickPicker: return tool(Gpp_ToolKind::TickPicker);
    case kCmdGrid: m_graph->setGrid(!m_graph->grid()); break;
    case kCmdPriceLine: m_graph->showCurrentPriceLine(!m_graph->currentPriceLineShown()); break;
    case kCmdRefresh: {
      // The lock spans the reload notice, the new generation number and the refresh, in that
      // order, so nobody taking m_viewLock sees the scope reloaded but the scripts not yet
      // refreshed. It is released at the end of this block, before the repaint is asked for.
      std::lock_guard lock(m_viewLock);
      m_chartScope.OnDataReload();
      ++m_scopeGeneration;
      Gpp_RefreshChartScripts(*m_graph, m_runState);
      break;
    }
    case kCmdInsertIndicator: InsertIndicator(); return true;
    case kCmdInsertStrategy:
    case kCmdInsertStrategyKey: InsertStrategy(); return true;
    case kCmdIndicatorList: Gpp_ShowIndicatorList(*m_graph, m_runState); break;
    case kCmdOptimizationReport:
      // The callback may be unset; the command then does nothing but still counts as handled, so
      // it does not reach the base class.
      if (m_showOptimisationReport) m_showOptimisationReport();
      return true;
    case kCmdPerformanceReport:
      // The graph hands out its strategy under a base type. The cast gives null both for no
      // strategy and for one of another type, and the command then does nothing.
      if (auto* strategy = dynamic_cast<TradingStrategy*>(m_graph->strategy())) strategy->showPerformanceReport();
      return true;
    case kCmdCrossHairs: m_graph->toggleCrossHairs(); break;
    case kCmdExportOmega: ExportOmega(); return true;
    case kCmdExportMetastock: ExportMetastock(); return true;
    case kCmdSavePicture: SavePicture(); return true;
    case kCmdPrint: Print(); return true;
    case kCmdNewsLine:
    case kCmdTradeLines:
    case kCmdPendingOrderLines: ToggleLine(id); break;
    case kCmdScriptOutput: {
      // Modal; the window follows the output until it closes.
      ViewScriptOutput output(*this);
      // Returns when the window has closed, which is why a source on the stack lives long enough.
      Gpp_ScriptHostUi().ShowScriptOutput(output);
      return true;
    }
    default: return CVelmoraView::OnCommand(id);
  }
  InvalidateChart();
  return true;
}

// True means the view answers for the command. Most ids leave the state as it came in; those with
// a condition set checked or enabled from the same tests as the window menu.
bool Gpp_ChartView::OnUpdateCommand(int id, platform::qt::CommandState& state) {
  // The frame's timeframe buttons show the chart's period checked.
  if (id >= kCmdPeriodFirst && id < kCmdPeriodFirst + 8) {
    state.checked = kPeriods[id - kCmdPeriodFirst] == m_params.m_period;
    return true;
  }
  switch (id) {
    case kCmdCrossHairs: state.checked = m_graph->crossHairs() != nullptr; return true;
    case kCmdPerformanceReport: state.enabled = m_graph->strategy() != nullptr; return true;
    case kCmdOptimizationReport: state.enabled = HasOptimisationReport(); return true;
    // An id handled in OnCommand belongs in this list too, or the base class decides on its state
    // although the view would carry it out.
    case kCmdZoomIn: case kCmdZoomOut: case kCmdZoomReset: case kCmdData: case kCmdColorScheme:
    case kCmdChartStyle: case kCmdObjectsList: case kCmdEditSelected: case kCmdDeleteSelected:
    case kCmdDeleteSelectedKey: case kCmdDeleteLines: case kCmdDeleteIndicators: case kCmdDeleteTexts:
    case kCmdDeleteAll: case kCmdDeleteAllKey: case kCmdHorizontalLine: case kCmdVerticalLine: case kCmdCustomLine:
    case kCmdText: case kCmdFiboRetracement: case kCmdFiboArcs: case kCmdFiboFan: case kCmdTickPicker: case kCmdGrid:
    case kCmdPriceLine: case kCmdRefresh: case kCmdInsertIndicator: case kCmdInsertStrategy:
    case kCmdInsertStrategyKey: case kCmdIndicatorList: case kCmdNewsLine: case kCmdTradeLines:
    case kCmdPendingOrderLines: case kCmdExportOmega: case kCmdExportMetastock: case kCmdSavePicture: case kCmdPrint:
    case kCmdScriptOutput:
      return true;
    default: return CVelmoraView::OnUpdateCommand(id, state);
  }
}

// Keys go to the base class while the painter does not take them, and so do keys without a case
// here. The rest act on the graph directly or run the matching command.
void Gpp_ChartView::keyPressEvent(QKeyEvent* event) {
  if (!m_painter->acceptsKeys()) return CVelmoraView::keyPressEvent(event);
  const bool keypad = event->modifiers() & Qt::KeypadModifier;
  // Cleared for keys whose command opens a window or asks for its own repaint when something has
  // changed, as Delete does. Keys that move or zoom the graph directly need the repaint at the
  // end.
  bool repaint = true;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: OnCommand(kCmdEditSelected); repaint = false; break;
    case Qt::Key_Space: ShowProperties(-1); repaint = false; break;
    case Qt::Key_Delete: OnCommand(kCmdDeleteSelected); repaint = false; break;
    case Qt::Key_Insert:
      // Ctrl+Insert is the frame's accelerator for placing a strategy.
      OnCommand(event->modifiers() & Qt::ControlModifier ? kCmdInsertStrategyKey : kCmdInsertIndicator);
      repaint = false;
      break;
    // The same two calls serve the page keys with 50, the arrows with 5 and the wheel with 25.
    // Home and End pass -1 where the others pass a step.
    case Qt::Key_PageUp: m_graph->keyLeft(50); break;
    case Qt::Key_PageDown: m_graph->keyRight(50); break;
    case Qt::Key_Home: m_graph->keyLeft(-1); break;
    case Qt::Key_End: m_graph->keyRight(-1); break;
    case Qt::Key_Left: m_graph->keyLeft(5); break;
    case Qt::Key_Right: m_graph->keyRight(5); break;
    case Qt::Key_Up: m_graph->keyUp(kZoomFactor); break;
    case Qt::Key_Down: m_graph->keyDown(kZoomFactor); break;
    // The digit is not always the period: 3 gives 30 and 4 gives 240, while 1 and M both give 1.
    // The periods 0 and 15 have no key here and are reached through their commands.
    case Qt::Key_1:
    case Qt::Key_M: SetPeriod(1); break;
    case Qt::Key_5: SetPeriod(5); break;
    case Qt::Key_3: SetPeriod(30); break;
    case Qt::Key_H: SetPeriod(60); break;
    case Qt::Key_4: SetPeriod(240); break;
    case Qt::Key_D: SetPeriod(1440); break;
    case Qt::Key_L: SwitchType(0); break;
    case Qt::Key_B: SwitchType(1); break;
    case Qt::Key_C: SwitchType(2); break;
    case Qt::Key_G: OnCommand(kCmdGrid); break;
    case Qt::Key_P: OnCommand(kCmdPriceLine); break;
    case Qt::Key_X: OnCommand(kCmdCrossHairs); break;
    case Qt::Key_N: OnCommand(kCmdNewsLine); break;
    case Qt::Key_T: OnCommand(kCmdTradeLines); break;
    case Qt::Key_Y: OnCommand(kCmdPendingOrderLines); break;
    case Qt::Key_S: OnCommand(kCmdSavePicture); repaint = false; break;
    case Qt::Key_F4: OnCommand(kCmdPerformanceReport); repaint = false; break;
    case Qt::Key_F8: OnCommand(kCmdScriptOutput); repaint = false; break;
    // The zoom signs count only on the number pad. An asterisk typed as Shift+8 on the main keys
    // arrives without the keypad modifier and goes to the base class.
    case Qt::Key_Asterisk:
      if (!keypad) return CVelmoraView::keyPressEvent(event);
      OnCommand(kCmdZoomReset);
      break;
    case Qt::Key_Plus:
      if (!keypad) return CVelmoraView::keyPressEvent(event);
      OnCommand(kCmdZoomIn);
      break;
    case Qt::Key_Minus:
      if (!keypad) return CVelmoraView::keyPressEvent(event);
      OnCommand(kCmdZoomOut);
      break;
    default: return CVelmoraView::keyPressEvent(event);
  }
  if (repaint) InvalidateChart();
}

void Gpp_ChartView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // The tip is told of the event before any early return, so it keeps track of the mouse even
  // while the painter takes no mouse input. The other mouse handlers keep the same order.
  m_tip.RelayEvent(event->type(), at);
  if (!m_painter->acceptsMouse()) return CVelmoraView::mouseMoveEvent(event);
  std::string tooltip;
  if (m_graph->mouseMove(at.x(), at.y(), tooltip, event->modifiers() & Qt::ControlModifier)) InvalidateChart();
  // Without a new text the tip is left as it is; it is not switched off here.
  if (tooltip.empty()) return;
  // The tool follows the mouse: a square around it with the text of what
  // lies under it; multi-line tips up to 640 pixels wide.
  m_tip.SetMaxTipWidth(kTipWidth);
  m_tip.UpdateTipText(QString::fromStdString(tooltip));
  // Both corners belong to a QRect built from two points. For a mouse at (100, 50) the area runs
  // from (95, 45) to (105, 55), 11 pixels each way.
  m_tip.SetToolRect(QRect(QPoint(at.x() - 5, at.y() - 5), QPoint(at.x() + 5, at.y() + 5)));
  m_tip.Activate(true);
}

void Gpp_ChartView::leaveEvent(QEvent* event) {
  // A plain QEvent carries no position, so an empty point goes along with it.
  m_tip.RelayEvent(QEvent::Leave, QPoint());
  CVelmoraView::leaveEvent(event);
}

void Gpp_ChartView::ToggleFullScreen() {
  CVelmoraView::ToggleFullScreen();
  // Done after the base class has switched modes. The next mouse move that has a tip text gives
  // the tip its width, text and area again.
  m_tip.DestroyWindow();
}

void Gpp_ChartView::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  m_tip.RelayEvent(event->type(), at);
  // Presses on the caption belong to the base class, as do those made while the painter takes no
  // mouse input.
  if (IsOnCaption(at.x(), at.y()) || !m_painter->acceptsMouse()) return CVelmoraView::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) {
    // With the mouse grabbed, a drag that leaves the view still sends its moves and its release
    // here. mouseReleaseEvent gives the grab back.
    grabMouse();
    if (m_graph->mouseDown(at.x(), at.y(), event->modifiers() & Qt::ControlModifier)) InvalidateChart();
    return;
  }
  if (event->button() == Qt::RightButton) {
    // A right press that cancels a tool is used up by that. Otherwise the selection is made first
    // and the press then goes on to the base class, which so finds the new selection in place.
    if (m_graph->cancelTool(at.x(), at.y())) return;
    if (m_graph->rightClickSelect(at.x(), at.y())) InvalidateChart();
  }
  CVelmoraView::mousePressEvent(event);
}

void Gpp_ChartView::mouseReleaseEvent(QMouseEvent* event) {
  m_tip.RelayEvent(event->type(), event->position().toPoint());
  if (event->button() != Qt::LeftButton || !m_painter->acceptsMouse()) return CVelmoraView::mouseReleaseEvent(event);
  // The grab ends before the graph acts on the release, so whatever mouseUp starts does not run
  // with the mouse still held by the view.
  releaseMouse();
  const QPoint at = event->position().toPoint();
  if (m_graph->mouseUp(at.x(), at.y())) InvalidateChart();
}

void Gpp_ChartView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  m_tip.RelayEvent(event->type(), at);
  // The painter is asked only for a left double click off the caption. The base class gets the
  // event in either case.
  if (!IsOnCaption(at.x(), at.y()) && event->button() == Qt::LeftButton && m_painter->onDoubleClick(at.x(), at.y()))
    InvalidateChart();
  CVelmoraView::mouseDoubleClickEvent(event);
}

// Only the sign of delta counts, not its size: -120 and -240 both make one step. A turn towards
// the user zooms in by 1.5 with Shift held, and without it moves right by 25.
void Gpp_ChartView::Wheel(int delta, bool shift) {
  if (!m_painter->acceptsMouse()) return;
  if (shift) {
    if (delta < 0) m_graph->zoomIn(kZoomFactor);
    else m_graph->zoomOut(kZoomFactor);
  } else {
    if (delta < 0) m_graph->keyRight(25);
    else m_graph->keyLeft(25);
  }
  InvalidateChart();
}

void Gpp_ChartView::wheelEvent(QWheelEvent* event) {
  // Only the vertical angle and the Shift state are passed on, so Wheel() needs no Qt event.
  m_tip.RelayEvent(event->type(), event->position().toPoint());
  // Qt's delta has the sign of the wheel message: positive away from the user.
  Wheel(event->angleDelta().y(), event->modifiers() & Qt::ShiftModifier);
}
