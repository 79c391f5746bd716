// corvant-probe chart graph: drives one stand-in graph at 96 dpi from a
// script (layout, objects, panes, mouse and keys, deletion) and prints what
// the graph did. A line "pricegraph BARS.csv [PERIOD [INSTRUMENT]]" turns
// the rest of the script over to a price graph (price_graph_session.h).
// corvant-probe chart arrow: the trade arrow's drawing and box.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "chart/mouse_tools.h"
#include "chart/object_helpers.h"
#include "chart/stand_in_graph.h"
#include "platform/gdi/recording_dc.h"
#include "tools/corvant-probe/price_graph_session.h"
#include "tools/corvant-probe/probe.h"

namespace {

constexpr const char* kName = "chart graph";

// Stands in for the window around the graph: it remembers the cursor the graph last asked for,
// which the mouse verbs print, and answers questions without a user.
class ScriptHost : public Gpp_GraphHost {
 public:
  Gpp_Cursor cursor = kCursorArrow;
  // Set by the script's answer line and kept until the next one, so it has to come before the line
  // that raises the question. Starts as no.
  bool answer = false;
  void setCursor(Gpp_Cursor c) override { cursor = c; }
  bool askYesNo(const std::string& caption, const std::string& text) override {
    std::printf("question: %s | %s -> %s\n", caption.c_str(), text.c_str(), answer ? "yes" : "no");
    return answer;
  }
};

// Member order matters: the source points at the series, and the graph at the source and host. The
// graph is declared last, so it is built after them and destroyed before them.
class Session {
 public:
  Session() : m_graph(&m_source) {
    m_graph.setHost(&m_host);
    m_graph.setDevice(m_device);
  }

  bool Run(const std::string& line, std::string& error);

 private:
  // Gives the printed name of an element. Anything that is not the graph, a box object, a pane or
  // a time ruler is reported as a splitter.
  std::string NameOf(Gpp_GraphElement* e) {
    if (!e) return "none";
    if (e == &m_graph) return "graph";
    if (auto* box = dynamic_cast<Gpp_BoxObject*>(e)) return box->name();
    if (auto* pane = dynamic_cast<PriceRuler*>(e)) return "pane" + std::to_string(m_graph.paneNumber(pane));
    if (dynamic_cast<TimeRuler*>(e)) return "timeruler";
    return "splitter";
  }
  // With duplicate names the first in the graph's object order wins; null means no such object.
  Gpp_BoxObject* Find(const std::string& name) {
    for (auto& o : m_graph.objects())
      if (auto* box = dynamic_cast<Gpp_BoxObject*>(o.get()); box && box->name() == name) return box;
    return nullptr;
  }
  void Dump();

  platform::gdi::RecordingDc m_device{1000, 1000};
  std::vector<Gpp_Bar> m_bars;
  Gpp_VectorBarSeries m_series{1};
  Gpp_FixedDataSource m_source{&m_series};
  ScriptHost m_host;
  Gpp_StandInGraph m_graph;
};

void Session::Dump() {
  for (std::size_t i = 0; i < m_graph.panes().size(); ++i) {
    const PriceRuler& p = *m_graph.panes()[i];
    std::printf("pane %zu top=%d height=%d objects=%d\n", i + 1, p.strip().top, p.strip().height, p.objectCount());
  }
  if (!m_graph.timeRulers().empty()) {
    const Gpp_Interval& s = m_graph.timeRulers().front()->scope();
    std::printf("scope %g %g\n", s.lower(), s.upper());
  }
  std::printf("selected %s\n", m_graph.selected() ? NameOf(m_graph.selected()).c_str() : "none");
  std::string objects = "objects";
  for (auto& o : m_graph.objects()) {
    // Number 0 means the object sits on no pane and is printed as none.
    const int pane = m_graph.paneNumber(o->pane());
    objects += " " + NameOf(o.get()) + "@" + (pane ? std::to_string(pane) : "none");
  }
  std::printf("%s\n", objects.c_str());
}

// Carries out one script line. The result is error.empty(), so error must be empty on entry; Graph
// ensures this by stopping at the first failure. A known verb with the wrong number of words
// matches no branch and ends as "cannot read".
bool Session::Run(const std::string& line, std::string& error) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  if (verb.empty() || verb[0] == '#') return true;
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  // A missing or unreadable number counts as 0, so only the word counts in the branches below
  // catch omissions.
  auto num = [&](std::size_t i) { return i < w.size() ? std::strtod(w[i].c_str(), nullptr) : 0.0; };
  TimeRuler* ruler = m_graph.timeRulers().empty() ? nullptr : m_graph.timeRulers().front().get();
  if (verb == "size" && w.size() == 2) {
    m_graph.setSize(static_cast<int>(num(0)), static_cast<int>(num(1)));
  } else if (verb == "bars" && w.size() == 1) {
    m_series.bars().clear();
    for (int i = 0; i < static_cast<int>(num(0)); ++i) {
      Gpp_Bar b;
      // Flat bars 60 seconds apart from a fixed start, so the third has the start time plus 120
      // and runs repeat exactly.
      b.time = 1231754400 + 60 * i;
      b.open = b.close = b.high = b.low = 1;
      m_series.bars().push_back(b);
    }
    // The series was refilled directly, so the ruler's range is reset to go with the new bars.
    if (ruler) ruler->resetRange();
  } else if (verb == "panes" && !w.empty()) {
    while (m_graph.panes().size() < w.size()) m_graph.addPane();
    // Panes are added as needed but not removed: with three panes, "panes 200 100" sets the first
    // two heights and leaves the third. The heights are written straight into the strips, so
    // relayout must follow.
    for (std::size_t i = 0; i < w.size(); ++i) m_graph.panes()[i]->strip().height = static_cast<int>(num(i));
    m_graph.relayout();
  } else if (verb == "scope" && w.size() == 2 && ruler) {
    ruler->setScope(Gpp_Interval(num(0), num(1), true));
  } else if (verb == "object" && w.size() >= 5) {
    auto box = std::make_unique<Gpp_BoxObject>(&m_graph, w[0], num(1), num(2), num(3), num(4));
    // Without a pane option the object goes to the first pane, if there is one.
    PriceRuler* pane = m_graph.panes().empty() ? nullptr : m_graph.panes().front().get();
    for (std::size_t i = 5; i < w.size(); ++i) {
      if (w[i] == "pane" && i + 1 < w.size()) {
        const std::string& which = w[++i];
        const int n = which == "none" ? 0 : std::atoi(which.c_str());
        // Script panes count from 1, so 2 picks index 1. none, 0 and numbers past the last pane
        // all give null.
        pane = n >= 1 && n <= static_cast<int>(m_graph.panes().size()) ? m_graph.panes()[n - 1].get() : nullptr;
      } else if (w[i] == "clone") {
        box->setCloneable(true);
      } else if (w[i] == "undeletable") {
        box->setDeletable(false);
      } else if (w[i] == "owner" && i + 1 < w.size()) {
        // The owner is looked up among objects already attached, so it has to appear earlier in
        // the script.
        box->setOwner(Find(w[++i]));
      }
    }
    m_graph.attachObject(pane, std::move(box));
  } else if ((verb == "down" || verb == "move" || verb == "up") && w.size() >= 2) {
    const int x = static_cast<int>(num(0)), y = static_cast<int>(num(1));
    const bool ctrl = w.size() > 2 && w[2] == "ctrl";
    // The name is taken before the mouse call, which may change what lies under the point.
    // hitTestPoint wants coordinates relative to the strip: with left = 10, x = 50 is tested as
    // 40, while the mouse call still gets 50.
    const std::string hit = NameOf(m_graph.hitTestPoint(x - m_graph.strip().left, y - m_graph.strip().top));
    m_graph.fitScales();  // as the last paint left them
    std::string tooltip;
    const bool result = verb == "down" ? m_graph.mouseDown(x, y, ctrl)
                        : verb == "move" ? m_graph.mouseMove(x, y, tooltip, ctrl)
                                         : m_graph.mouseUp(x, y);
    std::printf("hit %s cursor %d result %d\n", hit.c_str(), m_host.cursor, result ? 1 : 0);
  } else if (verb == "key" && w.size() == 2) {
    const double amount = num(1);
    if (w[0] == "left") m_graph.keyLeft(amount);
    else if (w[0] == "right") m_graph.keyRight(amount);
    else if (w[0] == "up") m_graph.keyUp(amount);
    else if (w[0] == "down") m_graph.keyDown(amount);
    else error = "key left|right|up|down AMOUNT";
  } else if ((verb == "moveup" || verb == "movedown" || verb == "select") && w.size() == 1) {
    Gpp_BoxObject* box = Find(w[0]);
    if (!box) {
      error = "no object " + w[0];
    } else if (verb == "moveup") {
      m_graph.moveObjectUp(box);
    } else if (verb == "movedown") {
      m_graph.moveObjectDown(box);
    } else {
      m_graph.selectObject(box);
    }
  } else if (verb == "delete" && w.size() >= 1) {
    // A name that is not found prints "deleted 0" and the script goes on, unlike moveup, movedown
    // and select, where it is an error.
    bool result = false;
    if (w[0] == "selected") {
      result = m_graph.deleteSelected();
    } else if (Gpp_BoxObject* box = Find(w[0])) {
      result = m_graph.deleteObject(box, w.size() > 1 && w[1] == "force");
    }
    std::printf("deleted %d\n", result ? 1 : 0);
  } else if (verb == "answer" && w.size() == 1) {
    m_host.answer = w[0] == "yes";
  } else if (verb == "grid" && w.size() == 1) {
    m_graph.setGrid(w[0] == "on");
  } else if (verb == "render") {
    // Sized from the graph's current strip, so a size line should come before render.
    platform::gdi::RecordingDc window(m_graph.strip().width, m_graph.strip().height);
    m_graph.paint(window);
    std::printf("%s", window.text().c_str());
  } else if (verb == "dump") {
    Dump();
  } else {
    error = "cannot read: " + line;
  }
  return error.empty();
}

int Graph(const probe::Args& args) {
  if (args.size() != 1) return probe::Usage(kName);
  std::ifstream in(args[0]);
  if (!in) {
    std::fprintf(stderr, "corvant-probe chart graph: cannot read %s\n", args[0].c_str());
    return 1;
  }
  Session session;
  std::unique_ptr<probe::PriceGraphSession> priceGraph;
  std::string line, error;
  for (int n = 1; std::getline(in, line); ++n) {
    // Scripts with CRLF line ends leave a carriage return that getline does not strip.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    bool ok = true;
    if (verb == "pricegraph") {
      std::vector<std::string> args;
      for (std::string s; words >> s;) args.push_back(s);
      priceGraph = probe::PriceGraphSession::Open(args, error);
      ok = priceGraph != nullptr;
    } else {
      ok = priceGraph ? priceGraph->Run(line, error) : session.Run(line, error);
    }
    if (!ok) {
      std::fprintf(stderr, "corvant-probe chart graph: line %d: %s\n", n, error.c_str());
      return 1;
    }
    // Flushed per line so that the output so far is not lost in the buffer if a later line brings
    // the process down.
    std::fflush(stdout);
  }
  return 0;
}

int Arrow(const probe::Args& args) {
  if (args.size() < 3 || args.size() > 5) return probe::Usage("chart arrow");
  bool down = false, base = false;
  // down and base may come in either order; any other word is refused.
  for (std::size_t i = 3; i < args.size(); ++i) {
    if (args[i] == "down") down = true;
    else if (args[i] == "base") base = true;
    else return probe::Usage("chart arrow");
  }
  platform::gdi::RecordingDc dc(1000, 1000);
  Gpp_Rect box;
  Gpp_DrawArrow(dc, std::strtod(args[0].c_str(), nullptr), std::strtod(args[1].c_str(), nullptr),
                std::atoi(args[2].c_str()), down, base, &box, true);
  std::printf("%srect %d %d %d %d\n", dc.text().c_str(), box.left, box.top, box.width, box.height);
  return 0;
}

}  // namespace

PROBE_COMMAND(kName,
              "SCRIPT   # size, bars, panes, scope, object, down/move/up, key, moveup/movedown/select, delete, answer, "
              "grid, render, dump; pricegraph BARS.csv [PERIOD [INSTRUMENT]] then load/save FILE.xml, render [FILE], "
              "newsline/tradelines/gtclines/crosshairs on|off, news, trade, gtc, update, hover, tool tickpick",
              Graph);
PROBE_COMMAND("chart arrow", "X Y HEIGHT [down] [base]   # the trade arrow's recording and its rect L T W H", Arrow);
