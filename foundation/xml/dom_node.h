#pragma once
// An in-memory XML document that a program builds and then saves whole (the
// converter of old screen files builds its new document this way). Unlike
// the streaming writer, the DOM writer orders attributes by name, escapes
// attribute values and keeps carriage returns of texts (a CR LF in a text
// comes out as CR CR LF).
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/xml/output_file.h"

namespace XML_Parser {

class DomNode {
 public:
  // Attribute names in the byte order of their windows-1251 form, as they
  // stand in the file.
  struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  using Attributes = std::map<std::string, std::string, NameLess>;

  // Appends itself to the parent when one is given; the parent owns it.
  DomNode(std::string name, DomNode* parent, std::string text = {});
  // The same with the number as the text ("%d").
  DomNode(std::string name, DomNode* parent, int value);
  // Deletes every child (however deep the tree, without recursion).
  virtual ~DomNode();
  DomNode(const DomNode&) = delete;
  DomNode& operator=(const DomNode&) = delete;

  // Appends the node unless it is null; this node owns it from then on.
  void AddChild(DomNode* node);
  // Inserts or replaces an attribute.
  void SetAttribute(const std::string& name, const std::string& value);
  void SetIntAttribute(const std::string& name, int value);
  void SetInt(int value);

  const std::string& GetName() const { return m_name; }
  const std::string& GetText() const { return m_text; }
  const Attributes& GetAttributes() const { return m_attributes; }
  const std::vector<DomNode*>& GetChildren() const { return m_children; }

  // Writes the tree as a document with a DomWriter; false when the file
  // cannot be created or written.
  bool SaveFile(const std::filesystem::path& path) const;

 private:
  Attributes m_attributes;
  std::vector<DomNode*> m_children;
  std::string m_name;
  std::string m_text;
};

class DomWriter {
 public:
  // The declaration without a line end, then the root at depth 0. False
  // only when the file cannot be created. The file takes the place of an
  // earlier one at Close.
  bool WriteFile(const std::filesystem::path& path, const DomNode& root);
  // False when nothing was open or the file could not be written whole.
  bool Close();

 private:
  detail::OutputFile m_file;
};

}  // namespace XML_Parser
