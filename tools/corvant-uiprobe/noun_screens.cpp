// tabstrip: the strip of screen tabs over a list of named screens.
#include <cstdio>
#include <sstream>

#include "shell/core/connection_indicator.h"
#include "shell/core/screen_list.h"
#include "shell/ui/tab_view.h"
#include "tools/corvant-uiprobe/uiprobe.h"

namespace uiprobe {
namespace {

// Fills a screen list from comma-separated names, brings it to the wanted current and previous
// screen, and shows the tab strip over it. Strip and closing printout use the same list, so a
// selection made during the steps shows in the printed indices. The screens are bare names whose
// Show and Hide do nothing.
class NamedScreen : public shell::ScreenItem {
 public:
  explicit NamedScreen(std::string name) : m_name(std::move(name)) {}
  std::string Name() const override { return m_name; }
  void Show() override {}
  void Hide() override {}

 private:
  std::string m_name;
};

int RunTabStrip(Session& session) {
  const Args& args = session.args();
  shell::ScreenList screens;
  std::stringstream names(Option(args, "--screens", "Screen1"));
  for (std::string name; std::getline(names, name, ',');) screens.Append(std::make_unique<NamedScreen>(name));
  const long long current = IntOption(args, "--current", 0), previous = IntOption(args, "--previous", -1);
  // A negative previous means none. With an empty list Count() is 0, so even the default current 0
  // is refused.
  if (current < 0 || current >= screens.Count() || previous >= screens.Count())
    return UsageError("tabstrip", "--current and --previous want the index of a screen");
  // With previous 2 and current 0 the calls are SelectScreen(2, false), then SelectScreen(0,
  // true); without a previous, just SelectScreen(0, false).
  if (previous >= 0) screens.SelectScreen(static_cast<int>(previous), false);
  screens.SelectScreen(static_cast<int>(current), previous >= 0);
  if (previous == current) screens.SelectScreen(static_cast<int>(current), false);
  shell::SetConnectedShown(!HasFlag(args, "--disconnected"));
  CTabView strip(screens);
  strip.SetConnectToggle([] {
    shell::SetConnectedShown(!shell::ConnectedShown());
    std::printf("connect toggled: %s\n", shell::ConnectedShown() ? "connected" : "disconnected");
  });
  strip.resize(session.Size(QSize(600, CTabView::kHeight)));
  // Stops one short of the end, so a last --hit without a value is passed over.
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--hit") {
      const int x = std::atoi(args[i + 1].c_str());
      std::printf("hit %d %d\n", x, strip.TabFromPoint(QPoint(x, 10)));
    }
  const int rc = session.Present(&strip);
  std::printf("current=%d previous=%d\n", screens.Current(), screens.Previous());
  return rc;
}

}  // namespace

UIPROBE_NOUN("tabstrip",
             "[--screens A,B,...] [--current N] [--previous N] [--disconnected] [--hit X]...   "
             "(prints hit X TAB, then current=N previous=N)",
             RunTabStrip);

}  // namespace uiprobe
