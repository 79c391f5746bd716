#include "shell/core/ini_xml_salvage.h"

#include <algorithm>

#include "foundation/xml/escape.h"
#include "foundation/xml/parser.h"
#include "platform/text/text.h"

namespace shell {
namespace {

// A piece of the file (UTF-8) parsed on its own under a root of its own;
// null when it does not read whole.
std::shared_ptr<XML_Parser::Tag> ParsePiece(std::string_view piece) {
  // The file's own parse takes a NUL for damage; a piece does too.
  if (piece.find('\0') != std::string_view::npos) return nullptr;
  XML_Parser::Parser parser;
  std::shared_ptr<XML_Parser::Tag> root(parser.ParseString(
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<piece>" + std::string(piece) + "</piece>"));
  if (parser.Problem() != XML_Parser::ParseProblem::None || !root || root->GetChildCount() != 1) return nullptr;
  return root;
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The file's lines without their indent, one pass over the bytes. A line
// the writer never made (a hand-edited file, a line break lost to the
// damage) is split before each tag that begins a line of the writer's.
std::vector<std::string_view> Lines(std::string_view bytes) {
  static constexpr std::string_view kStarts[] = {
      "<user ",   "</user>",   "<screens>", "</screens>",           "<path ", "<lost ", "</lost>",
      "<Sounds>", "</Sounds>", "<unread ",  "</Velmora_Parameters>"};
  std::vector<std::string_view> lines;
  const auto add = [&lines](std::string_view line) {
    while (!line.empty() && Blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && Blank(line.back())) line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
  };
  std::size_t start = 0;
  bool content = false;  // the line so far holds more than its indent
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\n') {
      add(bytes.substr(start, i - start));
      start = i + 1;
      content = false;
      continue;
    }
    if (c == '<' && content)
      for (std::string_view tag : kStarts)
        if (bytes.compare(i, tag.size(), tag) == 0) {
          add(bytes.substr(start, i - start));
          start = i;
          break;
        }
    if (!Blank(c)) content = true;
  }
  add(bytes.substr(start));
  return lines;
}

std::string Attribute(std::string_view value) {
  std::string out;
  XML_Parser::detail::AppendEscapedAttribute(out, value);
  return out;
}

std::string Text(std::string_view value) {
  std::string out;
  XML_Parser::detail::AppendEscapedText(out, value);
  return out;
}

// A start tag that is the line's all (`<name ...>`), parsed with an end tag
// of its own; null when it is not one element without children.
const XML_Parser::Tag* StartTag(std::string_view line, std::string_view name,
                                std::shared_ptr<XML_Parser::Tag>& holder) {
  if (line.size() < name.size() + 3 || line[0] != '<' || line.compare(1, name.size(), name) != 0 ||
      line[name.size() + 1] != ' ' || line.back() != '>')
    return nullptr;
  holder = ParsePiece(platform::text::FromCp1251(line) + "</" + std::string(name) + ">");
  const XML_Parser::Tag* tag = holder ? holder->GetChild(0) : nullptr;
  return tag && name == tag->GetName() && tag->GetChildCount() == 0 && !tag->GetText() ? tag : nullptr;
}

// The login of a user's start tag that is exactly what the writer writes
// for it.
std::optional<std::string> ExactUserStart(std::string_view line) {
  std::shared_ptr<XML_Parser::Tag> holder;
  const XML_Parser::Tag* user = StartTag(line, "user", holder);
  if (!user || user->GetAttributes().size() != 1 || std::string_view(user->GetAttributes()[0].name) != "login")
    return std::nullopt;
  const std::string login = user->GetAttribute("login");
  if (line != "<user login=\"" + Attribute(login) + "\">") return std::nullopt;
  return login;
}

// Whether a path's text is a full one (a Windows one with its drive).
bool FullPath(std::string_view text) {
  return !text.empty() && (text[0] == '/' || text[0] == '\\' || (text.size() > 1 && text[1] == ':'));
}

// The entry a line is exactly, as the writer writes it (with its tab's
// name, or as older files have it, without): the program folder's screens
// relative, the others' full.
std::optional<StoredScreen> ExactEntry(std::string_view line) {
  constexpr std::string_view kEnd = "</path>";
  if (line.size() < kEnd.size() || line.compare(line.size() - kEnd.size(), kEnd.size(), kEnd) != 0 ||
      line.compare(0, 6, "<path ") != 0)
    return std::nullopt;
  const auto piece = ParsePiece(platform::text::FromCp1251(line));
  const XML_Parser::Tag* path = piece ? piece->GetChild(0) : nullptr;
  if (!path || std::string_view(path->GetName()) != "path" || path->GetChildCount() != 0) return std::nullopt;
  const auto attributes = path->GetAttributes();
  if (attributes.empty() || attributes.size() > 2 || std::string_view(attributes[0].name) != "isRelative" ||
      (attributes.size() == 2 && std::string_view(attributes[1].name) != "name"))
    return std::nullopt;
  const std::string_view relative = attributes[0].value;
  if (relative != "0" && relative != "1") return std::nullopt;
  const std::string name = attributes.size() == 2 ? attributes[1].value : "";
  const std::string text = path->GetText() ? path->GetText() : "";
  std::string written = "<path isRelative=\"" + std::string(relative) + "\"";
  if (attributes.size() == 2) written += " name=\"" + Attribute(name) + "\"";
  written += ">" + Text(text) + "</path>";
  if (line != written || (!text.empty() && (relative == "1") == FullPath(text))) return std::nullopt;
  return StoredScreen{ResolveStoredPath(text, relative == "1"), name};
}

// The start tag of what an earlier salvage could not restore of a list.
struct LostStart {
  std::string kept;
  bool cut = false;
};
std::optional<LostStart> ExactLostStart(std::string_view line) {
  std::shared_ptr<XML_Parser::Tag> holder;
  const XML_Parser::Tag* lost = StartTag(line, "lost", holder);
  if (!lost || lost->GetAttributes().size() != 2) return std::nullopt;
  LostStart start{lost->GetAttribute("kept"), std::string_view(lost->GetAttribute("cut")) == "1"};
  if (line != "<lost kept=\"" + Attribute(start.kept) + "\" cut=\"" + (start.cut ? "1" : "0") + "\">")
    return std::nullopt;
  return start;
}

// The damaged file's copy an earlier salvage's mark names, when the line
// is exactly that mark.
std::optional<std::string> ExactUnread(std::string_view line) {
  if (line.size() < 3 || line.compare(line.size() - 2, 2, "/>") != 0) return std::nullopt;
  const auto piece = ParsePiece(platform::text::FromCp1251(line));
  const XML_Parser::Tag* mark = piece ? piece->GetChild(0) : nullptr;
  if (!mark || std::string_view(mark->GetName()) != "unread" || mark->GetAttributes().size() != 1) return std::nullopt;
  const std::string kept = mark->GetAttribute("kept");
  if (line != "<unread kept=\"" + Attribute(kept) + "\"/>") return std::nullopt;
  return kept;
}

// What an entry line tells, exact or not.
std::optional<StoredScreen> EntryAsRead(std::string_view line) {
  if (auto entry = ExactEntry(line)) return entry;
  return ReadDamagedEntry(line);
}

// The sounds from the lines from "<Sounds>" on: only the value lines that
// are exactly the writer's.
void ReadSounds(const std::vector<std::string_view>& lines, std::size_t& i, SalvagedFile& file) {
  static constexpr std::string_view kNames[] = {"SysMsg", "News", "StratOrder"};
  std::string element = "<Sounds>";
  std::size_t j = i + 1;
  for (; j < lines.size() && j <= i + 4 && lines[j] != "</Sounds>"; ++j)
    for (std::string_view name : kNames)
      for (std::string_view value : {"true", "false"}) {
        const std::string line = "<" + std::string(name) + ">" + std::string(value) + "</" + std::string(name) + ">";
        if (lines[j] == line) element += line;
      }
  element += "</Sounds>";
  if (j < lines.size() && lines[j] == "</Sounds>") i = j;
  if (file.sounds) return;
  file.soundsRoot = ParsePiece(element);
  if (file.soundsRoot) file.sounds = file.soundsRoot->FindChild("Sounds");
}

// Unescapes the entities of a damaged line's text; a control byte (a NUL,
// a line break), which no path or name holds, is dropped.
std::string Unescape(std::string_view text) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&')
      for (const auto& [entity, c] : kEntities)
        if (text.substr(i, entity.size()) == entity) {
          out += c;
          i += entity.size();
          replaced = true;
          break;
        }
    if (replaced) continue;
    if (static_cast<unsigned char>(text[i]) >= 0x20 || text[i] == '\t') out += text[i];
    ++i;
  }
  return out;
}

}  // namespace

std::optional<StoredScreen> ReadDamagedEntry(std::string_view line) {
  // One damaged byte leaves at least one of these as it was.
  const std::size_t rel = line.find("isRelative=\"");
  if (rel == std::string_view::npos && line.find("<path ") == std::string_view::npos &&
      line.find("</path>") == std::string_view::npos)
    return std::nullopt;
  std::size_t attrEnd = std::string_view::npos;  // just after the last attribute read
  if (rel != std::string_view::npos && rel + 13 < line.size() && line[rel + 13] == '"') attrEnd = rel + 14;
  std::string name;
  const std::size_t at = line.find(" name=\"");
  bool named = false;
  if (at != std::string_view::npos) {
    const std::size_t quote = line.find('"', at + 7);
    if (quote != std::string_view::npos) {
      name = platform::text::FromCp1251(Unescape(line.substr(at + 7, quote - at - 7)));
      attrEnd = quote + 1;
      named = true;
    } else {
      // A line cut inside the name: what is left of it still names the
      // tab, and no byte of the path was written.
      return StoredScreen{std::string(), platform::text::FromCp1251(Unescape(line.substr(at + 7)))};
    }
  }
  // The text ends at the closing tag's "</", or the byte before its
  // "/path>" when that '<' became another byte; at the line's end for a
  // line cut off.
  std::size_t close = line.rfind("</");
  if (close == std::string_view::npos) {
    const std::size_t path = line.rfind("/path>");
    close = path != std::string_view::npos && path > 0 ? path - 1 : line.size();
  }
  // The text begins after the start tag's '>' (after the name's closing
  // quote the next byte is that '>', whatever it became); with no '>'
  // before the text's end, after the last byte that can end an attribute.
  std::size_t start = std::string_view::npos;
  const std::size_t from = attrEnd == std::string_view::npos ? 0 : attrEnd;
  if (attrEnd != std::string_view::npos && attrEnd < line.size() && (line[attrEnd] == '>' || named))
    start = attrEnd + 1;
  else if (const std::size_t gt = line.find('>', from); gt != std::string_view::npos && gt < close)
    start = gt + 1;
  else if (const std::size_t last = close > from ? line.find_last_of("\"=", close - 1) : std::string_view::npos;
           last != std::string_view::npos && last + 1 >= from)
    start = last + 1;
  std::string text;
  if (start != std::string_view::npos && start <= close)
    text = platform::text::FromCp1251(Unescape(line.substr(start, close - start)));
  // An entry whose name and path are both lost is still an entry the list
  // had: the trader hears that one was lost. Only a screen of the program
  // folder is written relative: the text's own form tells which it is.
  if (text.empty()) return StoredScreen{std::string(), std::move(name)};
  return StoredScreen{ResolveStoredPath(text, !FullPath(text)), std::move(name)};
}

SalvagedFile SalvageIniXml(std::string_view bytes) {
  SalvagedFile file;
  const std::vector<std::string_view> lines = Lines(bytes);
  // Where the reading stands in the element of file.users.back().
  enum class At { Outside, UserStart, Screens, AfterScreens, Lost };
  At at = At::Outside;
  bool damaged = false;  // the current list met a line that is not exact
  const auto list = [&file]() -> UserScreenList& { return file.users.back().list; };
  // A list that ends (the file, or the next user's element, begins)
  // before its closing tag: what came after is unknown.
  const auto endList = [&] {
    if (at == At::UserStart || at == At::Screens) list().cut = true;
    at = At::Outside;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (std::optional<std::string> owner = ExactUserStart(line)) {
      if (at != At::Outside) endList();
      file.users.push_back({});
      file.users.back().owner = std::move(*owner);
      at = At::UserStart;
      damaged = false;
      continue;
    }
    switch (at) {
      case At::Outside:
        if (line == "<Sounds>")
          ReadSounds(lines, i, file);
        else if (line == "</Velmora_Parameters>")
          file.ended = true;
        else if (std::optional<std::string> kept = ExactUnread(line))
          file.unread = std::move(*kept);
        else if (auto entry = EntryAsRead(line))
          file.ownerless.push_back(std::move(*entry));
        break;
      case At::UserStart:
        at = At::Screens;
        if (line == "<screens>") break;
        // The list's own start is damaged: nothing of it is certain.
        damaged = true;
        if (auto entry = ReadDamagedEntry(line)) list().lost.push_back(std::move(*entry));
        break;
      case At::Screens:
        if (line == "</screens>") {
          file.users.back().complete = !damaged;
          at = At::AfterScreens;
        } else if (line == "</user>") {
          // Its list's end tag lost: what stood between is unknown unless a
          // damaged line was it.
          list().cut = !damaged;
          at = At::Outside;
        } else if (auto entry = ExactEntry(line)) {
          (damaged ? list().lost : list().screens).push_back(std::move(*entry));
        } else {
          damaged = true;
          if (auto lost = ReadDamagedEntry(line)) list().lost.push_back(std::move(*lost));
        }
        break;
      case At::AfterScreens:
        if (std::optional<LostStart> lost = ExactLostStart(line)) {
          list().salvaged = true;
          list().kept = std::move(lost->kept);
          list().cut = list().cut || lost->cut;
          at = At::Lost;
          break;
        }
        at = At::Outside;
        if (line != "</user>")
          if (auto entry = EntryAsRead(line)) file.ownerless.push_back(std::move(*entry));
        break;
      case At::Lost:
        if (line == "</lost>")
          at = At::Outside;
        else if (auto entry = EntryAsRead(line))
          list().lost.push_back(std::move(*entry));
        break;
    }
  }
  if (at != At::Outside) endList();
  for (SalvagedUser& user : file.users)
    if (!user.complete) user.list.salvaged = true;
  return file;
}

}  // namespace shell
