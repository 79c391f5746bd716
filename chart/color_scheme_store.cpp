/*
 * Keeps named chart colour schemes in two maps: presets, filled by the constructor, and user
 * schemes, which mirror an XML file. Each change to the user map is written at once by save(),
 * which rewrites the whole file from memory. So load() has to run before the first change, or the
 * schemes already in the file are lost. Writing and reading share one table of colour names.
 */
#include "chart/color_scheme_store.h"

#include <memory>

#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/paths/paths.h"
#include "platform/text/text.h"

namespace {

// Indexed by the scheme's colour number, so the order must follow the enum. The strings are also
// the names in the XML: after a rename, files already written give the fallback for that colour.
const char* const kColorNames[Gpp_ColorScheme::Count] = {
    "Background", "Frame", "Grid", "GridSeparator", "RulerText", "RulerTextBackGround", "Chart", "CandleUp", "CandleDown"};

}  // namespace

void Gpp_WriteColorScheme(XML_Parser::Writer& w, const std::string& name, const Gpp_ColorScheme& scheme) {
  w.BeginElement("GraphColorScheme");
  w.WriteAttribute("name", name);
  w.EndStartTag();
  for (int i = 0; i < Gpp_ColorScheme::Count; ++i) w.WriteColorElement(kColorNames[i], scheme[i]);
  w.CloseElement("GraphColorScheme");
}

Gpp_ColorScheme Gpp_ReadColorScheme(const XML_Parser::Tag* e) {
  if (!e) return Gpp_ColorScheme::standard();
  Gpp_ColorScheme s;
  for (int i = 0; i < Gpp_ColorScheme::Count; ++i) {
    COLORREF fallback = 0;
    // Reads a colour set earlier in this loop, so Grid must keep a lower index than GridSeparator.
    if (i == Gpp_ColorScheme::GridSeparator) fallback = s[Gpp_ColorScheme::Grid];
    if (i == Gpp_ColorScheme::RulerTextBackGround) fallback = platform::gdi::RGB(128, 162, 189);
    s[i] = e->GetColor(kColorNames[i], fallback);
  }
  return s;
}

Gpp_ColorSchemeStore::Gpp_ColorSchemeStore() : Gpp_ColorSchemeStore(platform::paths::ProgramFolder() / "UserColorSchemes.xml") {}

Gpp_ColorSchemeStore::Gpp_ColorSchemeStore(std::filesystem::path file) : m_file(std::move(file)) {
  for (const auto& preset : Gpp_ColorSchemePresets()) m_presets[preset.name] = preset.scheme;
}

Gpp_ColorScheme Gpp_ColorSchemeStore::lookup(const std::string& name) const {
  // Presets win: a user scheme under a preset's name is stored but not reached here.
  if (auto it = m_presets.find(name); it != m_presets.end()) return it->second;
  if (auto it = m_user.find(name); it != m_user.end()) return it->second;
  return Gpp_ColorScheme::standard();
}

bool Gpp_ColorSchemeStore::setUserScheme(const std::string& name, const Gpp_ColorScheme& scheme) {
  if (platform::text::FromCp1251(platform::text::ToCp1251(name)) != name) return false;
  m_user[name] = scheme;
  // False here means the file was not written; the scheme stays in memory all the same.
  return save();
}

bool Gpp_ColorSchemeStore::deleteUserScheme(const std::string& name) {
  // An unknown name leaves the file untouched.
  if (m_user.erase(name) == 0) return false;
  return save();
}

void Gpp_ColorSchemeStore::load() {
  m_user.clear();
  // Every user of the program folder shares the file: a damaged one is set
  // aside, never rewritten with only the schemes that could be read.
  std::unique_ptr<XML_Parser::Tag> root(XML_Parser::ParseSharedFile(m_file, "Colour schemes"));
  if (!root) return;
  for (int i = 0; i < root->GetChildCount(); ++i) {
    const XML_Parser::Tag* child = root->GetChild(i);
    const char* name = child->GetAttribute("name");
    // A child without a name is kept under the empty key; of two with the same name the later one
    // wins.
    m_user[name ? name : ""] = Gpp_ReadColorScheme(child);
  }
}

bool Gpp_ColorSchemeStore::save() const {
  XML_Parser::Writer w;
  if (!w.Open(m_file)) return false;
  w.OpenElement("UserColorSchemes");
  for (const auto& [name, scheme] : m_user) Gpp_WriteColorScheme(w, name, scheme);
  w.CloseElement("UserColorSchemes");
  return w.Close();
}
