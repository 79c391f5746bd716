/*
 * Keeps a private copy of an XML element and replays its children on saving. saveXML in the base
 * class writes the outer tag from the stored name and class, and writeAttributes then walks the
 * copy for what lies inside.
 */
#include "chart/inert_object.h"

#include <vector>

#include "foundation/xml/dom_node.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"

Gpp_InertObject::Gpp_InertObject(Gpp_Graph* graph, const XML_Parser::Tag* e)
    : Gpp_SystemObject(graph),
      m_key(e->GetName()),
      m_classId(e->GetIntAttribute("class")),
      m_element(e->ToDom(nullptr)) {}

// Defined here because the header only declares DomNode, and unique_ptr needs the full type to
// delete it.
Gpp_InertObject::~Gpp_InertObject() = default;

void Gpp_InertObject::writeAttributes(XML_Parser::Writer& w) {
  // Depth-first with an explicit stack, as the element was read: a file's
  // nesting never becomes this program's recursion.
  struct Open {
    const XML_Parser::DomNode* node;
    std::size_t next;
  };
  std::vector<Open> open{{m_element.get(), 0}};
  while (!open.empty()) {
    Open& top = open.back();
    const auto& children = top.node->GetChildren();
    if (top.next == children.size()) {
      // The bottom entry is the object's own element, whose tag saveXML closes.
      if (open.size() > 1) w.CloseElement(top.node->GetName());
      open.pop_back();
      continue;
    }
    // Advance the index before the push_back below, which may reallocate the stack and leave top
    // dangling.
    const XML_Parser::DomNode* child = children[top.next++];
    w.BeginElement(child->GetName());
    for (const auto& [name, value] : child->GetAttributes()) w.WriteAttribute(name, value);
    std::string_view text = child->GetText();
    if (child->GetChildren().empty()) {
      if (text.empty()) {
        w.EndEmptyElement();
      } else {
        w.EndStartTag();
        w.WriteEscapedText(text);
        w.CloseElementInline(child->GetName());
      }
      continue;
    }
    w.EndStartTag();
    // The line break and indent before the first child are the writer's.
    text = text.substr(0, text.find_last_not_of("\r\n\t") + 1);
    // Text of only line breaks and tabs trims to nothing, as npos + 1 is 0.
    if (!text.empty()) w.WriteEscapedText(text);
    open.push_back({child, 0});
  }
}
