#pragma once
// The levels of a Fibonacci object: percentages of the distance between its
// two points, each with its label, in ascending order, one label per value.
#include <map>
#include <string>

namespace XML_Parser {
class Tag;
class Writer;
}  // namespace XML_Parser

class Gpp_FiboLevels {
 public:
  // The ten standard levels 0, 23.6, 38.2, 50, 61.8, 76.4, 100, 161.8,
  // 261.8 and 423.6, labelled with their numbers.
  Gpp_FiboLevels();
  virtual ~Gpp_FiboLevels() = default;
  Gpp_FiboLevels(const Gpp_FiboLevels&) = default;
  Gpp_FiboLevels& operator=(const Gpp_FiboLevels&) = default;

  // One "Level" element per entry with "value" and "label".
  virtual void writeXml(XML_Parser::Writer& writer) const;
  // Every child of "Levels" whatever its name: "value" (0) and "label"
  // (empty); a later equal value replaces the label. Without the element
  // the standard levels.
  void readXml(const XML_Parser::Tag* element);

  // Inserts or replaces one level.
  void set(double value, const std::string& label) { m_levels[value] = label; }
  void clear() { m_levels.clear(); }
  const std::map<double, std::string>& entries() const { return m_levels; }
  bool operator==(const Gpp_FiboLevels& other) const { return m_levels == other.m_levels; }

 private:
  std::map<double, std::string> m_levels;
};
