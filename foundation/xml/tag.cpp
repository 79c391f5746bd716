/*
 * Answers questions about one element of a parsed tree and copies that element, with everything
 * under it, to a writer or into a DOM. The lookups scan the children or attributes in order and
 * return pointers into the tree, so a result lasts only as long as the root does. The typed
 * getters find a child by name and hand its text or attributes to the matching conversion, falling
 * back to a default. Both copying methods keep their own stack instead of recursing.
 */
#include "foundation/xml/tag.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/xml/dom_node.h"
#include "foundation/xml/tree_storage.h"
#include "foundation/xml/writer.h"
#include "platform/text/text.h"

namespace XML_Parser {
namespace {

int AtoI(const char* text) { return static_cast<int>(platform::text::AtoI(text)); }

}  // namespace

// Only the root has a storage; in every other element the pointer is null and the delete does
// nothing.
Tag::~Tag() { delete m_storage; }

Tag* Tag::GetChild(int index) const {
  if (index < 0 || index >= m_childCount) return nullptr;
  return &m_children[index];
}

Tag* Tag::FindChild(std::string_view name) const {
  for (int i = 0; i < m_childCount; ++i)
    if (name == m_children[i].m_name) return &m_children[i];
  return nullptr;
}

// A child without the attribute reads as "", so a search for an empty value also finds the first
// child that lacks it.
Tag* Tag::FindChildByAttribute(std::string_view attribute, std::string_view value) const {
  for (int i = 0; i < m_childCount; ++i)
    if (value == m_children[i].GetAttribute(attribute)) return &m_children[i];
  return nullptr;
}

const char* Tag::GetAttribute(std::string_view name) const {
  for (int i = 0; i < m_attributeCount; ++i)
    if (name == m_attributes[i].name) return m_attributes[i].value;
  return "";
}

int Tag::GetIntAttribute(std::string_view name) const { return AtoI(GetAttribute(name)); }

const char* Tag::GetChildText(std::string_view name, const char* def) const {
  const Tag* child = FindChild(name);
  if (!child) return def;
  return child->m_text ? child->m_text : "";
}

int Tag::GetInt(std::string_view name, int def) const {
  const Tag* child = FindChild(name);
  return child ? child->ToInt(def) : def;
}

double Tag::GetDouble(std::string_view name, double def) const {
  const Tag* child = FindChild(name);
  return child ? child->ToDouble(def) : def;
}

bool Tag::GetChildBool(std::string_view name, bool def) const {
  const Tag* child = FindChild(name);
  return child ? child->ToBool(def) : def;
}

// The default stands in for absent text only: a text such as "abc" gives 0, not the default.
int Tag::ToInt(int def) const { return m_text ? AtoI(m_text) : def; }

double Tag::ToDouble(double def) const { return m_text ? platform::text::AtoF(m_text) : def; }

// Any other text, "True" and "1" included, gives false and not the default.
bool Tag::ToBool(bool def) const { return m_text ? std::strcmp(m_text, "true") == 0 : def; }

OleDateTime Tag::GetTime(std::string_view name) const {
  const Tag* child = FindChild(name);
  return child ? child->ToTime() : OleDateTime::GetCurrentTime();
}

OleDateTime Tag::ToTime() const {
  return OleDateTime(GetIntAttribute("Y"), GetIntAttribute("M"), GetIntAttribute("D"), GetIntAttribute("H"),
                     GetIntAttribute("N"), GetIntAttribute("S"));
}

OleDateTime Tag::GetParsedTime(std::string_view name) const {
  const Tag* child = FindChild(name);
  return child ? child->ToParsedTime() : OleDateTime::GetCurrentTime();
}

OleDateTime Tag::ToParsedTime() const {
  if (!m_text || !*m_text) return OleDateTime::GetCurrentTime();
  int a = 0, b = 0, c = 0, hour = 0, minute = 0, second = 0;
  char s1 = 0, s2 = 0;
  int used = 0;
  OleDateTime invalid;
  invalid.SetStatus(OleDateTime::invalid);
  // %n is not counted in the result, so 5 means three numbers and two separators. The width of 5
  // keeps each number far inside the range of int.
  if (std::sscanf(m_text, " %5d%c%5d%c%5d%n", &a, &s1, &b, &s2, &c, &used) != 5 || s1 != s2 ||
      std::strchr("/-.", s1) == nullptr)
    return invalid;
  const char* rest = m_text + used;
  int timeUsed = 0;
  // With no time the fields stay 0, which is midnight. An hour without minutes does not advance
  // `rest`, so the check for leftovers below rejects the text.
  if (std::sscanf(rest, " %3d:%3d%n", &hour, &minute, &timeUsed) == 2) {
    rest += timeUsed;
    if (std::sscanf(rest, ":%3d%n", &second, &timeUsed) == 1) rest += timeUsed;
  }
  while (*rest == ' ' || *rest == '\t') ++rest;
  if (*rest) return invalid;
  // Year first as written; a day-first date when only the last number can
  // be the year.
  const bool dayFirst = a <= 31 && c > 31;
  // "31.12.2024" has a = 31 and c = 2024, so it is passed on as 2024, 12, 31; "2024/12/31" has a =
  // 2024 and keeps its order.
  return dayFirst ? OleDateTime(c, b, a, hour, minute, second) : OleDateTime(a, b, c, hour, minute, second);
}

COLORREF Tag::GetColor(std::string_view name, COLORREF def) const {
  const Tag* child = FindChild(name);
  if (!child) return def;
  // Each part wraps to 0..255, so 300 counts as 44, and a missing attribute counts as 0. R=255,
  // G=128, B=0 gives 255 + 128 * 256 = 33023.
  const auto low = [&](const char* attribute) { return static_cast<COLORREF>(child->GetIntAttribute(attribute)) & 0xFF; };
  return low("R") | low("G") << 8 | low("B") << 16;
}

void Tag::Write(Writer& writer) const {
  // Depth-first with an explicit stack: a tree of any depth is written
  // without recursion. Each entry is an element whose children are being
  // written and the index of the next one.
  struct Open {
    const Tag* tag;
    int next;
  };
  std::vector<Open> open;
  // Either finishes an element without children at once or leaves it open on the stack, where the
  // loop below writes its children and closing tag.
  const auto begin = [&](const Tag* tag) {
    writer.BeginElement(tag->m_name);
    for (int i = 0; i < tag->m_attributeCount; ++i)
      writer.WriteAttribute(tag->m_attributes[i].name, tag->m_attributes[i].value);
    if (!tag->m_text && !tag->m_childCount) {
      writer.EndEmptyElement();
      return;
    }
    writer.EndStartTag();
    if (tag->m_text) {
      std::string_view text = tag->m_text;
      // Before children, the line break and indent that lead to the first
      // child come back as part of the text when the file is read again:
      // they are left out here, or the text would grow with every save.
      if (tag->m_childCount) text = text.substr(0, text.find_last_not_of("\r\n\t") + 1);
      // "abc\r\n\t" before a child is written as "abc". When nothing but breaks and tabs is there,
      // npos + 1 wraps to 0 and the text becomes empty; trailing spaces are kept.
      writer.WriteEscapedText(text);
    }
    if (tag->m_childCount) open.push_back({tag, 0});
    else writer.CloseElementInline(tag->m_name);
  };
  begin(this);
  while (!open.empty()) {
    Open& top = open.back();
    if (top.next < top.tag->m_childCount) {
      begin(&top.tag->m_children[top.next++]);  // may grow `open`: `top` is not used after
    } else {
      // The name is read before the pop, which ends the life of `top`.
      writer.CloseElement(top.tag->m_name);
      open.pop_back();
    }
  }
}

DomNode* Tag::ToDom(DomNode* parent) const {
  const auto copy = [](const Tag* tag, DomNode* to) {
    auto* node = new DomNode(tag->m_name, to, tag->m_text ? tag->m_text : "");
    // In document order, so a name met twice keeps the later value.
    for (int i = 0; i < tag->m_attributeCount; ++i)
      node->SetAttribute(tag->m_attributes[i].name, tag->m_attributes[i].value);
    return node;
  };
  DomNode* root = copy(this, parent);
  std::vector<std::pair<const Tag*, DomNode*>> pending{{this, root}};
  while (!pending.empty()) {
    // Taken by value, since the pop and the additions below would leave a reference dangling.
    auto [tag, node] = pending.back();
    pending.pop_back();
    // Each child is attached to its parent as it is created, so siblings keep document order even
    // though the stack visits the last one's subtree first.
    for (int i = 0; i < tag->m_childCount; ++i) pending.emplace_back(&tag->m_children[i], copy(&tag->m_children[i], node));
  }
  return root;
}

}  // namespace XML_Parser
