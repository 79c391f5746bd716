/*
 * Keeps the percentage levels of a Fibonacci object in a map sorted by value, starts them from a
 * fixed table and exchanges them with XML.
 */
#include "chart/fibo_levels.h"

#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"

Gpp_FiboLevels::Gpp_FiboLevels() {
  static const std::pair<double, const char*> kDefaults[] = {{0, "0"},         {23.6, "23.6"},   {38.2, "38.2"},
                                                             {50, "50"},       {61.8, "61.8"},   {76.4, "76.4"},
                                                             {100, "100"},     {161.8, "161.8"}, {261.8, "261.8"},
                                                             {423.6, "423.6"}};
  for (const auto& [value, label] : kDefaults) m_levels.emplace(value, label);
}

void Gpp_FiboLevels::writeXml(XML_Parser::Writer& w) const {
  for (const auto& [value, label] : m_levels) {
    w.OpenElement("Level");
    w.WriteDoubleElement("value", value);
    w.WriteTextElement("label", label);
    w.CloseElement("Level");
  }
}

void Gpp_FiboLevels::readXml(const XML_Parser::Tag* e) {
  if (!e) {
    *this = Gpp_FiboLevels();
    return;
  }
  // The constructor has already filled in the standard levels, so they are dropped before reading.
  // An element with no children therefore leaves no levels, while a missing element brings the
  // standard ones back.
  m_levels.clear();
  for (int i = 0; i < e->GetChildCount(); ++i) {
    const XML_Parser::Tag* level = e->GetChild(i);
    m_levels[level->GetDouble("value", 0)] = level->GetChildText("label", "");
  }
}
