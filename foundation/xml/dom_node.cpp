/*
 * Holds an element tree that owns its children through raw pointers, and turns it into a
 * windows-1251 document. Saving walks the finished tree with an explicit stack, appends each
 * element to the output file's buffer and flushes after it, so the output of a large tree does not
 * gather whole in memory. The target is replaced when the writer is closed after the walk.
 */
#include "foundation/xml/dom_node.h"

#include <algorithm>

#include "foundation/xml/writer.h"

#include <charconv>

#include "foundation/xml/escape.h"
#include "platform/text/text.h"

namespace XML_Parser {
namespace {

std::string IntText(int value) {
  // The longest int, -2147483648, takes 11 characters, so the conversion cannot run out of room;
  // no NUL is written, hence the end taken from result.ptr.
  char scratch[16];
  const auto result = std::to_chars(scratch, scratch + sizeof scratch, value);
  return std::string(scratch, result.ptr);
}

// The windows-1251 byte of the character at `pos` (advancing it); the code
// point breaks ties between characters the code page lacks.
std::pair<int, char32_t> NextByte(const std::string& s, std::size_t& pos) {
  const char32_t cp = platform::text::DecodeUtf8(s, pos);
  const int byte = platform::text::UnicodeToCp1251(cp);
  // Two different characters the code page lacks both give '?'; without the code point the
  // attribute map would take their names for one and overwrite the value.
  return {byte < 0 ? '?' : byte, cp};
}

void CloseTag(std::string& out, const DomNode& node) {
  out.append("</");
  detail::AppendEscapedName(out, node.GetName());
  out += '>';
}

}  // namespace

bool DomNode::NameLess::operator()(const std::string& a, const std::string& b) const {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto x = NextByte(a, i);
    const auto y = NextByte(b, j);
    if (x != y) return x < y;
  }
  // A proper prefix sorts first, "ab" before "abc"; equal names give false, as std::map needs.
  return i == a.size() && j < b.size();
}

DomNode::DomNode(std::string name, DomNode* parent, std::string text)
    : m_name(std::move(name)), m_text(std::move(text)) {
  if (parent) parent->AddChild(this);
}

DomNode::DomNode(std::string name, DomNode* parent, int value) : DomNode(std::move(name), parent, IntText(value)) {}

DomNode::~DomNode() {
  // The descendants are collected and deleted one by one with their child
  // lists already taken, so no destructor recurses.
  std::vector<DomNode*> pending = std::move(m_children);
  while (!pending.empty()) {
    DomNode* node = pending.back();
    pending.pop_back();
    pending.insert(pending.end(), node->m_children.begin(), node->m_children.end());
    // The pointers now sit in pending; left here too, they would be deleted again by the node's
    // own destructor.
    node->m_children.clear();
    delete node;
  }
}

// The node must come from new and be added to one parent only, as the destructor deletes each
// pointer it holds.
void DomNode::AddChild(DomNode* node) {
  if (node) m_children.push_back(node);
}

void DomNode::SetAttribute(const std::string& name, const std::string& value) { m_attributes[name] = value; }

void DomNode::SetIntAttribute(const std::string& name, int value) { m_attributes[name] = IntText(value); }

void DomNode::SetInt(int value) { m_text = IntText(value); }

bool DomNode::SaveFile(const std::filesystem::path& path) const {
  DomWriter writer;
  const bool created = writer.WriteFile(path, *this);
  return writer.Close() && created;
}

bool DomWriter::WriteFile(const std::filesystem::path& path, const DomNode& root) {
  if (!m_file.Open(path)) return false;
  std::string& out = m_file.Buffer();
  out.append(R"(<?xml version="1.0" encoding="windows-1251"?>)");

  // Indented like the streaming writer, and capped like it.
  const auto newLine = [&](std::size_t depth) {
    out.append("\r\n");
    out.append(std::min(depth, static_cast<std::size_t>(Writer::kMaxIndent)), '\t');
  };
  // Depth-first with an explicit stack of (element, next child).
  struct Open {
    const DomNode* node;
    std::size_t next;
  };
  std::vector<Open> open;
  // An element without children is finished here; one with children is pushed, and its closing tag
  // waits for the loop below.
  const auto begin = [&](const DomNode* node) {
    newLine(open.size());
    out += '<';
    detail::AppendEscapedName(out, node->GetName());
    for (const auto& [name, value] : node->GetAttributes()) {
      out += ' ';
      detail::AppendEscapedName(out, name);
      out.append("=\"");
      detail::AppendDomEscaped(out, value, true);
      out += '"';
    }
    if (node->GetText().empty() && node->GetChildren().empty()) {
      out.append("/>");
    } else {
      out += '>';
      detail::AppendDomEscaped(out, node->GetText(), false);
      if (node->GetChildren().empty()) {
        CloseTag(out, *node);
      } else {
        open.push_back({node, 0});
      }
    }
    m_file.Flush();
  };
  begin(&root);
  while (!open.empty()) {
    Open& top = open.back();
    if (top.next < top.node->GetChildren().size()) {
      // begin may push and so reallocate the stack, which leaves top dangling; next is therefore
      // advanced before the call and top is not used after it.
      begin(top.node->GetChildren()[top.next++]);
    } else {
      const DomNode* node = top.node;
      open.pop_back();
      // With the element popped, the stack size is its own depth again: a child of the root began
      // at size 1, and its closing tag gets one tab too.
      newLine(open.size());
      CloseTag(out, *node);
    }
  }
  return true;
}

bool DomWriter::Close() { return m_file.Commit(); }

}  // namespace XML_Parser
