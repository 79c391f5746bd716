/*
 * Opens a price graph over a file of bars and drives it with script lines, printing the outcome of
 * mouse events, deletions and dumps. Open reads the bars and builds the session; Run splits a line
 * into words and acts on the graph itself, or passes the verb first to the line verbs and then to
 * the general ones. Elements are printed and looked up under names made from their kind and
 * position. A line has succeeded if the error string is still empty at the end, so it must be
 * empty when Run is called.
 */
#include "tools/corvant-probe/price_graph_session.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "chart/data_source.h"
#include "chart/drawing_tools.h"
#include "chart/mouse_tools.h"
#include "chart/price_chart.h"
#include "chart/price_graph.h"
#include "chart/price_ruler.h"
#include "chart/stand_in_chart_host.h"
#include "chart/time_ruler.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/writer.h"
#include "platform/gdi/memory_canvas.h"
#include "platform/gdi/recording_dc.h"
#include "tools/corvant-probe/bars_file.h"
#include "tools/corvant-probe/price_graph_line_verbs.h"
#include "tools/corvant-probe/price_graph_verbs.h"
#ifdef CORVANT_GDI_QT
#include "chart/picture/memory_canvas_picture.h"
#include "platform/gdi/qt/qt_dc.h"
#endif

namespace probe {
namespace {

namespace g = platform::gdi;

// The first element named "Graph", the root itself included.
const XML_Parser::Tag* FindGraph(const XML_Parser::Tag* tag) {
  std::vector<const XML_Parser::Tag*> pending{tag};
  while (!pending.empty()) {
    const XML_Parser::Tag* t = pending.back();
    pending.pop_back();
    if (std::string_view(t->GetName()) == "Graph") return t;
    // Children go on the stack last to first, so they come off in document order: of A and B, A
    // and everything below it are searched before B.
    for (int i = t->GetChildCount() - 1; i >= 0; --i) pending.push_back(t->GetChild(i));
  }
  return nullptr;
}

std::string Extension(const std::string& path) {
  const auto dot = path.find_last_of('.');
  std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  // The cast keeps bytes above 127 from reaching tolower as negative numbers, for which its
  // behaviour is undefined.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The order of the data members matters: the host is given the address of the series, and the
// graph those of the host and the device, so the graph is declared after them and destroyed before
// them.
class Session : public PriceGraphSession, public PriceGraphVerbs::Context {
 public:
  Session(std::vector<Gpp_Bar> bars, std::int32_t period, std::int32_t instrument)
      : m_series(period, std::move(bars)), m_host(&m_series), m_graph(nullptr) {
    m_host.instrumentId = instrument;
    m_graph = std::make_unique<Gpp_PriceGraph>(&m_host, &m_host, 0, 0, 8);
    m_graph->setDevice(m_device);
  }

  bool Run(const std::string& line, std::string& error) override;

  Gpp_PriceGraph& graph() override { return *m_graph; }
  const Gpp_DataSource* source() override { return &m_host; }
  Gpp_GraphObject* find(const std::string& name) override;
  std::string nameOf(Gpp_GraphElement* element) override;

 private:
  void Dump();
  bool Render(const std::vector<std::string>& w, std::string& error);

  g::RecordingDc m_device{1000, 1000};
  Gpp_VectorBarSeries m_series;
  Gpp_StandInChartHost m_host;
  std::unique_ptr<Gpp_PriceGraph> m_graph;
  PriceGraphVerbs m_verbs;
  PriceGraphLineVerbs m_lineVerbs;
};

// An object's number is its place in the whole object list, counted from 1, not its place among
// objects of the same kind: a line after two other objects is #3. Deleting an earlier object
// therefore renumbers the later ones. An element that matches none of the tests is called a
// splitter.
std::string Session::nameOf(Gpp_GraphElement* e) {
  if (!e) return "none";
  if (e == m_graph.get()) return "graph";
  if (auto* pane = dynamic_cast<PriceRuler*>(e)) return "pane" + std::to_string(m_graph->paneNumber(pane));
  if (dynamic_cast<TimeRuler*>(e)) return "timeruler";
  const auto& objects = m_graph->objects();
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (objects[i].get() != e) continue;
    auto* system = dynamic_cast<Gpp_SystemObject*>(e);
    const std::string key = system ? system->classKey() : objects[i]->displayName();
    return key + "#" + std::to_string(i + 1);
  }
  return "splitter";
}

// Names given by tlnew are tried first; unlike the numbered ones, they stay the same when other
// objects are deleted.
Gpp_GraphObject* Session::find(const std::string& name) {
  if (Gpp_GraphObject* named = m_verbs.named(name)) return named;
  for (auto& o : m_graph->objects())
    if (nameOf(o.get()) == name) return o.get();
  return nullptr;
}

void Session::Dump() {
  Gpp_PriceGraph& graph = *m_graph;
  for (std::size_t i = 0; i < graph.panes().size(); ++i) {
    const PriceRuler& p = *graph.panes()[i];
    std::printf("pane %zu top=%d height=%d objects=%d\n", i + 1, p.strip().top, p.strip().height, p.objectCount());
  }
  if (!graph.timeRulers().empty()) {
    const Gpp_Interval& s = graph.timeRulers().front()->scope();
    std::printf("scope %g %g\n", s.lower(), s.upper());
  }
  std::printf("pricechart %d\n", graph.priceChart().type());
  std::printf("selected %s\n", graph.selected() ? nameOf(graph.selected()).c_str() : "none");
  std::string objects = "objects";
  for (auto& o : graph.objects()) {
    const int pane = graph.paneNumber(o->pane());
    objects += " " + nameOf(o.get()) + "@" + (pane ? std::to_string(pane) : "none");
  }
  std::printf("%s\n", objects.c_str());
  m_lineVerbs.dump(graph);
}

// Paints at the graph's present size. Without a file name the recorded drawing goes to standard
// output, with .txt to a file; png and bmp need the Qt build.
bool Session::Render(const std::vector<std::string>& w, std::string& error) {
  Gpp_PriceGraph& graph = *m_graph;
  const int width = graph.strip().width, height = graph.strip().height;
  const std::string out = w.empty() ? std::string() : w[0];
  const std::string ext = Extension(out);
  if (out.empty() || ext == "txt") {
    g::RecordingDc window(width, height);
    graph.paint(window);
    if (out.empty()) {
      std::printf("%s", window.text().c_str());
      return true;
    }
    std::ofstream text(out, std::ios::binary | std::ios::trunc);
    text << window.text();
    // Flushing pushes out the buffered text, so this one test catches a file that did not open as
    // well as a write that failed.
    if (!text.flush()) error = "cannot write " + out;
    return error.empty();
  }
#ifdef CORVANT_GDI_QT
  if (ext != "png" && ext != "bmp") {
    error = "render wants FILE.png|bmp|txt";
    return false;
  }
  g::EnsureGuiApplication();
  g::QImageDc reference(1, 1);
  g::MemoryCanvas canvas(reference, width, height);
  graph.paint(canvas.dc());
  if (ext == "png") {
    if (!static_cast<const g::QImageDc&>(canvas.dc()).image().save(QString::fromStdString(out), "PNG"))
      error = "cannot write " + out;
  } else {
    WritePictureFile(canvas, out, error);
  }
  return error.empty();
#else
  error = "this build draws no pictures";
  return false;
#endif
}

// Empty lines and lines starting with # succeed without effect. The branches test the number of
// words along with the verb, so "size 800" matches none of them, goes on to the verb classes and
// ends as "cannot read".
bool Session::Run(const std::string& line, std::string& error) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  if (verb.empty() || verb[0] == '#') return true;
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  auto num = [&](std::size_t i) { return i < w.size() ? std::strtod(w[i].c_str(), nullptr) : 0.0; };
  Gpp_PriceGraph& graph = *m_graph;
  TimeRuler* ruler = graph.timeRulers().empty() ? nullptr : graph.timeRulers().front().get();
  if (verb == "size" && w.size() == 2) {
    graph.setSize(static_cast<int>(num(0)), static_cast<int>(num(1)));
  } else if (verb == "scope" && w.size() == 2 && ruler) {
    ruler->setScope(Gpp_Interval(num(0), num(1), true));
  } else if ((verb == "down" || verb == "move" || verb == "up") && w.size() >= 2) {
    const int x = static_cast<int>(num(0)), y = static_cast<int>(num(1));
    const bool ctrl = w.size() > 2 && w[2] == "ctrl";
    graph.fitScales();  // as the last paint left them
    // The element is named before the mouse event, which may move or delete it. Hit testing counts
    // from the graph's corner, while the mouse methods take x and y as given: with the strip's
    // left edge at 10, x 110 is tested at 100.
    const std::string hit = nameOf(graph.hitTestPoint(x - graph.strip().left, y - graph.strip().top));
    std::string tooltip;
    const bool result = verb == "down"   ? graph.mouseDown(x, y, ctrl)
                        : verb == "move" ? graph.mouseMove(x, y, tooltip, ctrl)
                                         : graph.mouseUp(x, y);
    std::printf("hit %s cursor %d result %d\n", hit.c_str(), m_host.cursor, result ? 1 : 0);
  } else if (verb == "key" && w.size() == 2) {
    const double amount = num(1);
    if (w[0] == "left") graph.keyLeft(amount);
    else if (w[0] == "right") graph.keyRight(amount);
    else if (w[0] == "up") graph.keyUp(amount);
    else if (w[0] == "down") graph.keyDown(amount);
    else error = "key left|right|up|down AMOUNT";
  } else if (verb == "select" && w.size() == 1) {
    Gpp_GraphObject* object = find(w[0]);
    if (!object) error = "no object " + w[0];
    else graph.selectObject(object);
  } else if (verb == "delete" && w.size() >= 1) {
    bool result = false;
    // An unknown name prints "deleted 0" and is no error, unlike in select; "force" is read for
    // named objects and not for the selected one.
    if (w[0] == "selected") result = graph.deleteSelected();
    else if (Gpp_GraphObject* object = find(w[0])) result = graph.deleteObject(object, w.size() > 1 && w[1] == "force");
    std::printf("deleted %d\n", result ? 1 : 0);
  } else if (verb == "answer" && w.size() == 1) {
    // The answer stays in the host until the next answer verb, so a script gives it before the
    // action that needs it. A word other than yes counts as no.
    m_host.yesNo = w[0] == "yes";
  } else if (verb == "grid" && w.size() == 1) {
    graph.setGrid(w[0] == "on");
  } else if (verb == "load" && w.size() == 1) {
    XML_Parser::Parser parser;
    std::unique_ptr<XML_Parser::Tag> root(parser.ParseFile(w[0]));
    // The element points into the tree that root owns, so root must outlive loadXML. A file that
    // does not parse and one without a Graph end in the same message.
    const XML_Parser::Tag* element = root ? FindGraph(root.get()) : nullptr;
    if (!element) error = "no Graph element in " + w[0];
    else graph.loadXML(element);
  } else if (verb == "save" && w.size() == 1) {
    XML_Parser::Writer writer;
    if (!writer.Open(w[0])) {
      error = "cannot write " + w[0];
    } else {
      graph.saveXML(writer);
      if (!writer.Close()) error = "cannot write " + w[0];
    }
  } else if (verb == "render") {
    return Render(w, error);
  } else if (verb == "dump") {
    Dump();
  } else if (m_lineVerbs.run(graph, verb, w, error)) {
  } else if (!error.empty()) {
  } else if (!m_verbs.run(*this, verb, w, error)) {
    // An error set by the line verbs ends the chain in the empty branch above, so the general
    // verbs are tried only for a verb the line verbs did not know.
    if (error.empty()) error = "cannot read: " + line;
  }
  return error.empty();
}

}  // namespace

std::unique_ptr<PriceGraphSession> PriceGraphSession::Open(const std::vector<std::string>& args, std::string& error) {
  if (args.empty() || args.size() > 3) {
    error = "pricegraph BARS.csv [PERIOD [INSTRUMENT]]";
    return nullptr;
  }
  std::vector<Gpp_Bar> bars;
  if (!ReadBarsFile(args[0], bars, error)) return nullptr;
  // Left-out arguments mean period 60 and instrument 1, so "BARS.csv 5" gives 5 and 1. A word that
  // is no number becomes 0 through atoi.
  const auto period = static_cast<std::int32_t>(args.size() > 1 ? std::atoi(args[1].c_str()) : 60);
  const auto instrument = static_cast<std::int32_t>(args.size() > 2 ? std::atoi(args[2].c_str()) : 1);
  return std::make_unique<Session>(std::move(bars), period, instrument);
}

}  // namespace probe
