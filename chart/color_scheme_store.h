#pragma once
// The colour schemes a chart can take: the ten built-in ones and the
// user's own, kept in "UserColorSchemes.xml" in the program folder. Also the
// "GraphColorScheme" element that the store file and the chart's XML share.
#include <filesystem>
#include <map>
#include <string>

#include "chart/color_scheme.h"

namespace XML_Parser {
class Tag;
class Writer;
}  // namespace XML_Parser

// Writes "GraphColorScheme" with the name and the nine colours (R, G, B).
void Gpp_WriteColorScheme(XML_Parser::Writer& writer, const std::string& name, const Gpp_ColorScheme& scheme);
// Reads one: the Standard scheme without an element; a missing colour is
// black, except GridSeparator (Grid's value) and RulerTextBackGround
// (128,162,189).
Gpp_ColorScheme Gpp_ReadColorScheme(const XML_Parser::Tag* element);

class Gpp_ColorSchemeStore {
 public:
  // The file in the program folder.
  Gpp_ColorSchemeStore();
  explicit Gpp_ColorSchemeStore(std::filesystem::path file);

  bool isPreset(const std::string& name) const { return m_presets.count(name) != 0; }
  bool isUserScheme(const std::string& name) const { return m_user.count(name) != 0; }
  // The preset of that name, else the user scheme, else Standard.
  Gpp_ColorScheme lookup(const std::string& name) const;
  // Inserts or replaces, then saves. A name the windows-1251 file cannot
  // hold would come back as another name: refused (false).
  bool setUserScheme(const std::string& name, const Gpp_ColorScheme& scheme);
  bool deleteUserScheme(const std::string& name);
  // Empties the user schemes and reads the file (none when it is missing).
  void load();
  bool save() const;

  const std::map<std::string, Gpp_ColorScheme>& presets() const { return m_presets; }
  const std::map<std::string, Gpp_ColorScheme>& userSchemes() const { return m_user; }

 private:
  std::filesystem::path m_file;
  std::map<std::string, Gpp_ColorScheme> m_presets;
  std::map<std::string, Gpp_ColorScheme> m_user;
};
