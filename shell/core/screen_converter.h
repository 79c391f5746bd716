#pragma once
// Turns screen files of the old format (version 1, or no version) into the
// current one. The old format is a flat list of numbered nodes that refer
// to their parent and two children; each view keeps its content split into
// a data part and a scope part. The result is a new document, ready to be
// saved over the old file.
#include <map>
#include <memory>
#include <vector>

namespace XML_Parser {
class Tag;
class DomNode;
}  // namespace XML_Parser

namespace shell {

// A format error in an old screen file.
class ConvertionError {};

}  // namespace shell

class ScreenConverter {
 public:
  virtual ~ScreenConverter() = default;
  // The new document (a "Screen" element), or null when the old tree has
  // no nodes or no root node. Consumes the old tree whatever the outcome.
  // Throws shell::ConvertionError on a format error.
  virtual std::unique_ptr<XML_Parser::DomNode> Convert(std::unique_ptr<XML_Parser::Tag> old) = 0;

  // The converter for an old version (0 and 1 have one), or null.
  static std::unique_ptr<ScreenConverter> Create(int oldVersion, int targetVersion);
};

class ScreenConverterV1 : public ScreenConverter {
 public:
  std::unique_ptr<XML_Parser::DomNode> Convert(std::unique_ptr<XML_Parser::Tag> old) override;

 private:
  bool BuildIndex(const XML_Parser::Tag& root);
  XML_Parser::DomNode* ConvertNode(const XML_Parser::Tag& node, XML_Parser::DomNode* parent, int level);
  void ConvertView(const XML_Parser::Tag& node, XML_Parser::DomNode* result, int level);
  void ConvertSplitter(const XML_Parser::Tag& node, XML_Parser::DomNode* result, int level);
  static void ConvertTable(const XML_Parser::Tag& data, const XML_Parser::Tag& scope, XML_Parser::DomNode* view);

  std::map<int, const XML_Parser::Tag*> m_index;
  const XML_Parser::Tag* m_root = nullptr;
  // The nodes being converted, from the root down to the current one: a
  // child reference back to one of them is a cycle.
  std::vector<const XML_Parser::Tag*> m_path;
};
