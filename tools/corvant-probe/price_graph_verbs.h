#pragma once
// The price-graph session's verbs for the drawing objects: drawing tools
// and what the script words of the chart call.
#include <map>
#include <string>
#include <vector>

class Gpp_DataSource;
class Gpp_GraphElement;
class Gpp_GraphObject;
class Gpp_PriceGraph;

namespace probe {

class PriceGraphVerbs {
 public:
  class Context {
   public:
    virtual ~Context() = default;
    virtual Gpp_PriceGraph& graph() = 0;
    virtual const Gpp_DataSource* source() = 0;
    // By a name given to it here or by its KEY#N.
    virtual Gpp_GraphObject* find(const std::string& name) = 0;
    virtual std::string nameOf(Gpp_GraphElement* element) = 0;
  };

  // False when the verb is not one of these (error left empty) or cannot
  // be done (error set).
  bool run(Context& context, const std::string& verb, const std::vector<std::string>& words, std::string& error);
  // An object made here under that name, while it is in the graph.
  Gpp_GraphObject* named(const std::string& name) const;

 private:
  std::map<std::string, Gpp_GraphObject*> m_named;
  mutable Gpp_PriceGraph* m_graph = nullptr;
};

}  // namespace probe
