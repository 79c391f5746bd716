// corvant-uiprobe control linestyle|linewidth|colorbtn|hyperlink|list|edit|tooltip:
// the shared small controls offscreen.
#include <QApplication>
#include <cstdio>
#include <vector>

#include "foundation/dealing_centre_site.h"
#include "platform/gdi/recording_dc.h"
#include "platform/qt/qt_message_loop.h"
#include "platform/text/text.h"
#include "platform/ui/open_url.h"
#include "shell/ui/background_list_ctrl.h"
#include "shell/ui/line_combos.h"
#include "shell/ui/small_controls.h"
#include "tools/corvant-uiprobe/dialog_nouns.h"
#include "tools/corvant-uiprobe/uiprobe.h"

namespace uiprobe {

// Shows one shared small control under the session's steps and prints its state, so that a run can
// be compared as text. RunControl takes the control's name off the arguments and passes the rest,
// in an inner session, to that control's function. Those functions build the widget, present it,
// print what it holds once the steps are over, and only then delete it. The line combos' --record
// mode and the tooltip check print without presenting anything. ScriptedColorPopup stands outside
// the unnamed namespace because the chat settings dialog uses it as well as the colour button
// here.
KColorPickBtn::PopupRunner ScriptedColorPopup(const std::string& answer) {
  return [answer](KColorPickBtn&) -> std::optional<COLORREF> {
    std::printf("popup: %s\n", answer.c_str());
    if (answer.rfind("pick:", 0) == 0) {
      // "pick:3" leaves "3", the index of the fourth colour of the popup's table. An index outside
      // the table falls through to nullopt, the same answer as "cancel".
      const auto index = platform::text::AtoI(answer.substr(5));
      if (index >= 0 && index < static_cast<long long>(ColorPopup::Colors().size())) return ColorPopup::Colors()[index];
    }
    return std::nullopt;
  };
}

namespace {

// --item N [--selected] --record: the drawing calls of one item; else the
// combo itself.
int RunLineCombo(Session& session, LineComboKind kind) {
  const Args& a = session.args();
  const int item = static_cast<int>(IntOption(a, "--item", 0));
  // Recording needs no widget: the item is drawn into an 80x16 recording context and the function
  // returns before any combo is made.
  if (HasFlag(a, "--record")) {
    platform::gdi::RecordingDc dc(80, 16);
    std::vector<std::string> lines;
    dc.SetTrace(&lines);
    DrawLineComboItem(dc, platform::gdi::RECT{0, 0, 80, 16}, kind, item, HasFlag(a, "--selected"), item);
    for (const auto& line : lines) std::printf("%s\n", line.c_str());
    return 0;
  }
  // The casts give both arms of the conditional one type; two unrelated derived pointers would not
  // compile here.
  auto* combo = kind == LineComboKind::kStyle ? static_cast<LineCombo*>(new LineStyleCombo)
                                              : static_cast<LineCombo*>(new LineWidthCombo);
  combo->setObjectName("1000");
  combo->setCurrentIndex(item);
  combo->resize(session.Size(QSize(100, 24)));
  const int rc = session.Present(combo);
  // Read after Present, so it shows the choice the steps left, which may differ from --item.
  std::printf("selected=%d\n", combo->currentIndex());
  delete combo;
  return rc;
}

int RunLineStyle(Session& s) { return RunLineCombo(s, LineComboKind::kStyle); }
int RunLineWidth(Session& s) { return RunLineCombo(s, LineComboKind::kWidth); }

// --color C; --popup pick:N|cancel answers the colour popup.
int RunColorButton(Session& session) {
  const Args& a = session.args();
  // The default 0x0000FF is red, as a COLORREF holds red in its lowest byte.
  auto* button = new KColorPickBtn(ColorOption(a, "--color", 0x0000FF));
  button->setObjectName("1000");
  // Without --popup the answer is "cancel", so a step that opens the popup gets no colour from it.
  button->SetPopupRunner(ScriptedColorPopup(Option(a, "--popup", "cancel")));
  int changed = 0;
  QObject::connect(button, &KColorPickBtn::ColorChanged, [&changed](COLORREF) { ++changed; });
  button->resize(session.Size(QSize(60, 22)));
  const int rc = session.Present(button);
  std::printf("color=0x%06X changed=%d\n", button->Color(), changed);
  delete button;
  return rc;
}

int RunHyperlink(Session& session) {
  const std::string link = Option(session.args(), "--link", kDealingCentreSiteUrl);
  std::vector<std::string> opened;
  // The opener only records the URL and reports success, so a click on the link starts no browser.
  // It refers to the local vector, which is why the previous opener must be put back before
  // returning.
  auto previous = platform::ui::SetUrlOpener([&opened](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  auto* label = new HyperlinkStatic(QString::fromStdString(link), link);
  label->setObjectName("1185");
  label->resize(session.Size(QSize(200, 20)));
  const int rc = session.Present(label);
  std::printf("hand=%d\n", label->cursor().shape() == Qt::PointingHandCursor ? 1 : 0);
  for (const auto& url : opened) std::printf("opened=%s\n", url.c_str());
  if (opened.empty()) std::printf("opened=none\n");
  delete label;
  platform::ui::SetUrlOpener(previous);
  return rc;
}

// Five rows; prints the current row and the owner's notifications.
int RunList(Session& session) {
  std::vector<unsigned> notes;
  const auto owner = platform::ui::CreateWindowHandle(platform::qt::QtMessageLoop::Gui(),
                                                      [&notes](platform::ui::UINT m, platform::ui::WPARAM,
                                                               platform::ui::LPARAM) -> platform::ui::LRESULT {
                                                        // Kept as an offset from WM_USER: a message
                                                        // WM_USER+5 is stored as 5 and printed as
                                                        // "posted=WM_USER+5".
                                                        notes.push_back(m - platform::ui::WM_USER);
                                                        return 0;
                                                      });
  auto* list = new BackgroundListCtrl;
  list->setObjectName("1000");
  list->SetOwnerWindow(owner);
  list->setHeaderLabels({"Время", "Текст"});
  for (int i = 0; i < 5; ++i) list->addTopLevelItem(new QTreeWidgetItem({QString::number(i), QString("row %1").arg(i)}));
  // The first row is made current before the steps run, so key steps have a known row to move
  // from.
  list->setCurrentItem(list->topLevelItem(0));
  list->resize(session.Size(QSize(200, 140)));
  list->setFocus();
  const int rc = session.Present(list);
  // The notes are printed only after this call, so notifications still queued when Present returns
  // can be counted.
  Session::Settle();
  std::printf("current=%d\n", list->currentIndex().row());
  for (unsigned n : notes) std::printf("posted=WM_USER+%u\n", n);
  // The list goes before the owner handle it was given, so it never holds a destroyed one.
  delete list;
  platform::ui::DestroyWindowHandle(owner);
  return rc;
}

int RunEdit(Session& session) {
  auto* edit = new ColoredEdit;
  edit->setObjectName("1000");
  edit->resize(session.Size(QSize(120, 22)));
  const int rc = session.Present(edit);
  std::printf("text=0x%06X background=0x%06X\n", edit->TextColor(), edit->BackgroundColor());
  delete edit;
  return rc;
}

// Prints what the accessors give, the calls being those a chart makes.
int RunTooltip(Session&) {
  ToolTipCtrlEx tip;
  for (int kind : {0, 1, 2, 3, 4}) std::printf("SetDelayTime(%d, 700)=%d\n", kind, tip.SetDelayTime(kind, 700));
  for (int kind : {1, 4}) std::printf("GetDelayTime(%d)=%d\n", kind, tip.GetDelayTime(kind));
  std::printf("SetTipBkColor=0x%06X GetTipBkColor=0x%06X\n", tip.SetTipBkColor(0x00FFFF), tip.GetTipBkColor());
  // 0x1FFFF does not fit in 16 bits, so the printed x tells whether the control narrows the
  // coordinate.
  tip.TrackPosition(0x1FFFF, 20);
  std::printf("TrackPosition(0x1FFFF, 20)=%d,%d\n", tip.Position().x(), tip.Position().y());
  return 0;
}

int RunControl(Session& session) {
  const Args& args = session.args();
  if (args.empty()) return UsageError("control", "which control?");
  // For "linestyle --item 2" the inner session sees just "--item 2". The empty check above keeps
  // begin() + 1 valid.
  Session inner(Args(args.begin() + 1, args.end()), session.options());
  const std::string& name = args[0];
  if (name == "linestyle") return RunLineStyle(inner);
  if (name == "linewidth") return RunLineWidth(inner);
  if (name == "colorbtn") return RunColorButton(inner);
  if (name == "hyperlink") return RunHyperlink(inner);
  if (name == "list") return RunList(inner);
  if (name == "edit") return RunEdit(inner);
  if (name == "tooltip") return RunTooltip(inner);
  return UsageError("control", "no control " + name);
}

UIPROBE_NOUN("control",
             "linestyle|linewidth [--item N] [--selected] [--record]\n"
             "colorbtn [--color C] [--popup pick:N|cancel]\n"
             "hyperlink [--link URL]\nlist\nedit\ntooltip",
             RunControl);

}  // namespace
}  // namespace uiprobe
