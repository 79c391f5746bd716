#include "tools/corvant-probe/price_graph_verbs.h"

#include "chart/price_graph.h"

namespace probe {

bool PriceGraphVerbs::run(Context& context, const std::string& verb, const std::vector<std::string>& w,
                          std::string& error) {
  m_graph = &context.graph();
  return false;
}

Gpp_GraphObject* PriceGraphVerbs::named(const std::string& name) const {
  const auto it = m_named.find(name);
  if (it == m_named.end() || !m_graph) return nullptr;
  for (auto& o : m_graph->objects())
    if (o.get() == it->second) return o.get();
  return nullptr;
}

}  // namespace probe
