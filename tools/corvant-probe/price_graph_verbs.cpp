/*
 * Carries out the script verbs that pick a drawing tool, add and change custom lines, and print
 * values and tooltips. Lines made by tlnew are remembered by name as plain pointers, while the
 * graph owns them. The context's find supplies the objects that the other verbs work on, and the
 * session's version of it asks named first. False with an empty error means that the verb is not
 * one of these.
 */
#include "tools/corvant-probe/price_graph_verbs.h"

#include <cstdio>

#include "chart/custom_line.h"
#include "chart/price_graph.h"

namespace probe {
namespace {

// "YYYY-MM-DDTHH:MM", a local date-time.
bool ParseDate(const std::string& text, OleDateTime& date) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  char tail = 0;
  // Exactly five conversions must succeed; a sixth means text after the minutes, so 09:15 passes
  // and 09:15Z does not.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d%c", &y, &mo, &d, &h, &mi, &tail) != 5) return false;
  date = OleDateTime(y, mo, d, h, mi, 0);
  return date.GetStatus() == OleDateTime::valid;
}

}  // namespace

bool PriceGraphVerbs::run(Context& context, const std::string& verb, const std::vector<std::string>& w,
                          std::string& error) {
  Gpp_PriceGraph& graph = context.graph();
  // Kept for named, which gets no context of its own and finds nothing before the first run.
  m_graph = &graph;
  auto number = [&](const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The helpers report through error and return whether it is still empty, so the caller must
    // pass it in empty.
    if (end == text.c_str() || *end) error = "not a number: " + text;
    return error.empty();
  };
  auto date = [&](const std::string& text, OleDateTime& value) {
    if (!ParseDate(text, value)) error = "not a date YYYY-MM-DDTHH:MM: " + text;
    return error.empty();
  };
  auto line = [&](const std::string& name) {
    // An object that exists but is not a CustomLine is reported as "no line" too.
    auto* found = dynamic_cast<CustomLine*>(context.find(name));
    if (!found) error = "no line " + name;
    return found;
  };
  if (verb == "tool" && w.size() == 1) {
    static const std::pair<const char*, Gpp_ToolKind> kTools[] = {{"vline", Gpp_ToolKind::VerticalLine},
                                                                  {"hline", Gpp_ToolKind::HorizontalLine},
                                                                  {"cline", Gpp_ToolKind::Line},
                                                                  {"text", Gpp_ToolKind::Text},
                                                                  {"fibo", Gpp_ToolKind::FibonacciRetracement},
                                                                  {"arcs", Gpp_ToolKind::FibonacciArcs},
                                                                  {"fan", Gpp_ToolKind::FibonacciFan}};
    for (const auto& [name, kind] : kTools)
      if (w[0] == name) {
        graph.selectTool(kind);
        return true;
      }
    error = "tool vline|hline|cline|text|fibo|arcs|fan";
    return false;
  }
  if (verb == "tlnew" && w.size() == 5) {
    OleDateTime d1, d2;
    double v1 = 0, v2 = 0;
    // The chain stops at the first bad word, so error names that word and no line is made.
    if (!date(w[1], d1) || !number(w[2], v1) || !date(w[3], d2) || !number(w[4], v2)) return false;
    auto made = std::make_unique<CustomLine>(&graph, d1, v1, d2, v2, context.source());
    // The address is noted before the move below leaves made empty. A second tlnew with the same
    // name takes over the entry, and the earlier line stays in the graph.
    m_named[w[0]] = made.get();
    graph.attachObject(graph.panes().front().get(), std::move(made));
    return true;
  }
  if ((verb == "setbegin" || verb == "setend") && w.size() == 3) {
    OleDateTime d;
    double v = 0;
    CustomLine* target = line(w[0]);
    if (!target || !date(w[1], d) || !number(w[2], v)) return false;
    if (verb == "setbegin")
      target->setBegin(d, v);
    else
      target->setEnd(d, v);
    return true;
  }
  if (verb == "valueat" && w.size() == 2) {
    OleDateTime d;
    CustomLine* target = line(w[0]);
    if (!target || !date(w[1], d)) return false;
    std::printf("value %g\n", target->valueAt(d));
    return true;
  }
  if (verb == "tooltip" && w.size() == 1) {
    Gpp_GraphObject* object = context.find(w[0]);
    if (!object) {
      error = "no object " + w[0];
      return false;
    }
    std::string text;
    for (char c : object->tooltipText()) text += c == '\n' ? std::string("\\n") : std::string(1, c);
    std::printf("tooltip %s\n", text.c_str());
    return true;
  }
  return false;
}

Gpp_GraphObject* PriceGraphVerbs::named(const std::string& name) const {
  const auto it = m_named.find(name);
  if (it == m_named.end() || !m_graph) return nullptr;
  // The stored address is compared with the objects the graph holds now and never followed, so a
  // line deleted in the meantime is not touched.
  for (auto& o : m_graph->objects())
    if (o.get() == it->second) return o.get();
  return nullptr;
}

}  // namespace probe
