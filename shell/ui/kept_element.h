#pragma once
// An element read from a file, kept whole with its attributes in their
// order, so that a view that does not read it can write it back unchanged.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"

struct KeptElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  const char* text = nullptr;
  std::string textValue;
  std::vector<std::unique_ptr<KeptElement>> children;

  static std::unique_ptr<KeptElement> From(const XML_Parser::Tag& tag) {
    // Depth-first without recursion: a file may nest as deep as it likes.
    auto root = std::make_unique<KeptElement>();
    std::vector<std::pair<const XML_Parser::Tag*, KeptElement*>> todo{{&tag, root.get()}};
    while (!todo.empty()) {
      auto [from, to] = todo.back();
      todo.pop_back();
      to->name = from->GetName();
      for (const auto& a : from->GetAttributes()) to->attributes.emplace_back(a.name, a.value);
      if (from->GetText()) {
        to->textValue = from->GetText();
        to->text = to->textValue.c_str();
      }
      for (int i = 0; i < from->GetChildCount(); ++i)
        to->children.push_back(std::make_unique<KeptElement>());
      for (int i = 0; i < from->GetChildCount(); ++i)
        todo.emplace_back(from->GetChild(i), to->children[static_cast<std::size_t>(i)].get());
    }
    return root;
  }

  // As a parsed element writes itself.
  void Write(XML_Parser::Writer& writer) const {
    struct Open {
      const KeptElement* element;
      std::size_t next;
    };
    std::vector<Open> open;
    auto begin = [&](const KeptElement* e) {
      writer.BeginElement(e->name);
      for (const auto& [name, value] : e->attributes) writer.WriteAttribute(name, value);
      if (!e->text && e->children.empty()) {
        writer.EndEmptyElement();
        return;
      }
      writer.EndStartTag();
      if (e->text) writer.WriteEscapedText(e->textValue);
      if (!e->children.empty()) open.push_back({e, 0});
      else writer.CloseElementInline(e->name);
    };
    begin(this);
    while (!open.empty()) {
      Open& top = open.back();
      if (top.next < top.element->children.size()) {
        begin(top.element->children[top.next++].get());
      } else {
        writer.CloseElement(top.element->name);
        open.pop_back();
      }
    }
  }
};
