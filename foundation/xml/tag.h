#pragma once
// One element of a parsed XML document. The parser (parser.h) builds the
// whole tree at once; names, attribute values and texts are pointers into
// the document text that the root keeps, so reading a tree allocates
// nothing. Deleting the root frees every element and the text; children are
// never deleted on their own. A tree is read-only once parsed.
#include <span>
#include <string_view>

#include "foundation/colorref.h"
#include "foundation/ole_date_time.h"

namespace XML_Parser {

class Writer;
class DomNode;
class Parser;
namespace detail {
class TreeStorage;
class TreeBuilder;
}  // namespace detail

struct Attribute {
  const char* name;
  const char* value;
};

class Tag {
 public:
  // An element holds at most this many attributes; later ones are dropped.
  static constexpr int kMaxAttributes = 10;

  ~Tag();
  Tag(const Tag&) = delete;
  Tag& operator=(const Tag&) = delete;

  const char* GetName() const { return m_name; }
  // The element's own text, raw (line breaks and tabs as in the file); null
  // when it has none. Only the text before the first child is kept, and only
  // when it holds something other than line breaks and tabs.
  const char* GetText() const { return m_text; }
  std::span<const Attribute> GetAttributes() const { return {m_attributes, static_cast<std::size_t>(m_attributeCount)}; }

  int GetChildCount() const { return m_childCount; }
  // The child at a 0-based index, or null outside 0 .. count - 1.
  Tag* GetChild(int index) const;
  // The first child of that name (compared byte for byte), or null.
  Tag* FindChild(std::string_view name) const;
  // The first child whose attribute equals the value, or null.
  Tag* FindChildByAttribute(std::string_view attribute, std::string_view value) const;

  // The value of the first attribute of that name; "" when there is none.
  const char* GetAttribute(std::string_view name) const;
  // atoi of GetAttribute: 0 when missing.
  int GetIntAttribute(std::string_view name) const;

  // The named child's text ("" when that child has no text); the default
  // when there is no such child.
  const char* GetChildText(std::string_view name, const char* def) const;
  // atoi / atof ("C" locale) of the named child's text; the default when the
  // child is missing or has no text.
  int GetInt(std::string_view name, int def) const;
  double GetDouble(std::string_view name, double def) const;
  // true exactly when the text is "true"; the default when the child is
  // missing or has no text.
  bool GetChildBool(std::string_view name, bool def) const;
  // The same on the element's own text.
  int ToInt(int def) const;
  double ToDouble(double def) const;
  bool ToBool(bool def) const;

  // ToTime of the named child; the current local date and time when it is
  // missing.
  OleDateTime GetTime(std::string_view name) const;
  // From the integer attributes "Y", "M", "D", "H", "N", "S" (0 when
  // missing, which makes the date invalid).
  OleDateTime ToTime() const;
  // ToParsedTime of the named child; the current local date and time when
  // it is missing.
  OleDateTime GetParsedTime(std::string_view name) const;
  // The element's text as a date and time: "Y/M/D H:M:S" as the stores
  // write it ('-' or '.' may separate the date too, the time or its seconds
  // may be left out, and a day-first "D.M.Y" is read as well). The current
  // local date and time when the element has no text; an invalid value for
  // a text that is no date.
  OleDateTime ToParsedTime() const;
  // R + G * 256 + B * 65536 from the low 8 bits of the named child's integer
  // attributes "R", "G", "B"; the default when the child is missing.
  COLORREF GetColor(std::string_view name, COLORREF def) const;

  // Writes this element with its attributes, text and children.
  void Write(Writer& writer) const;
  // A new DOM copy of this element and everything under it, appended to the
  // parent when one is given.
  DomNode* ToDom(DomNode* parent) const;

 private:
  friend class detail::TreeBuilder;
  friend class Parser;

  struct Data {
    const char* name = "";
    const char* text = nullptr;
    const Attribute* attributes = nullptr;
    Tag* children = nullptr;  // contiguous, in document order
    int attributeCount = 0;
    int childCount = 0;
  };
  explicit Tag(const Data& data)
      : m_name(data.name),
        m_text(data.text),
        m_attributes(data.attributes),
        m_children(data.children),
        m_attributeCount(data.attributeCount),
        m_childCount(data.childCount) {}

  const char* m_name;
  const char* m_text;
  const Attribute* m_attributes;
  Tag* m_children;
  int m_attributeCount;
  int m_childCount;
  detail::TreeStorage* m_storage = nullptr;  // set on the root only
};

}  // namespace XML_Parser
