#pragma once
// A chart object this program keeps but does not build (yet): an element
// of the chart's XML whose class has no factory. It draws nothing and
// cannot be hit; it is written back under its own name and class with its
// pane's new identity and its children as they were read, so a screen
// loses none of its objects.
#include <memory>
#include <string>

#include "chart/graph_element.h"

namespace XML_Parser {
class DomNode;
}

class Gpp_InertObject : public Gpp_SystemObject {
 public:
  Gpp_InertObject(Gpp_Graph* graph, const XML_Parser::Tag* element);
  ~Gpp_InertObject() override;

  bool editProperties(EL_RunState*) override { return false; }
  bool isSelectable() override { return false; }
  void draw(Gpp_DrawingContext&) override {}
  void onDataUpdate(EL_RunState*) override {}
  void onDataReload(EL_RunState*) override {}
  std::int32_t classId() override { return m_classId; }
  std::string displayName() override { return m_key; }
  std::string classKey() override { return m_key; }
  // The children as read.
  void writeAttributes(XML_Parser::Writer& writer) override;

 private:
  std::string m_key;
  std::int32_t m_classId;
  std::unique_ptr<XML_Parser::DomNode> m_element;  // a copy of the element and everything under it
};
