#include "shell/core/ini_xml_salvage.h"

#include <algorithm>

#include "foundation/xml/parser.h"
#include "platform/text/text.h"

namespace shell {
namespace {

// A piece of the file parsed on its own under a root of its own; null when
// it does not read whole.
std::shared_ptr<XML_Parser::Tag> ParsePiece(std::string_view piece) {
  // The file's own parse takes a NUL for damage; a piece does too.
  if (piece.find('\0') != std::string_view::npos) return nullptr;
  XML_Parser::Parser parser;
  std::shared_ptr<XML_Parser::Tag> root(parser.ParseString(
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<piece>" + std::string(piece) + "</piece>"));
  if (parser.Problem() != XML_Parser::ParseProblem::None) return nullptr;
  return root;
}

// The file's lines without their indent, each element apart: a line the
// writer never made (a hand-edited file, a line break lost to the damage)
// is split before each start of a user's element, a screen list or an
// entry.
std::vector<std::string_view> Lines(std::string_view text) {
  static constexpr std::string_view kStarts[] = {"<user ", "</user>", "<screens>", "</screens>",
                                                 "<path ", "<Sounds>", "</Sounds>"};
  std::vector<std::string_view> lines;
  const auto add = [&lines](std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return;
    line.remove_prefix(first);
    line.remove_suffix(line.size() - 1 - line.find_last_not_of(" \t\r"));
    lines.push_back(line);
  };
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    for (;;) {
      std::size_t cut = std::string_view::npos;
      for (std::string_view start : kStarts) {
        const std::size_t hit = line.find(start, 1);
        if (hit != std::string_view::npos) cut = std::min(cut, hit);
      }
      if (cut == std::string_view::npos) break;
      add(line.substr(0, cut));
      line.remove_prefix(cut);
    }
    add(line);
    at = end + 1;
  }
  return lines;
}

// Whether `line` begins with `form` but for at most one byte.
bool StartsNearly(std::string_view line, std::string_view form) {
  if (line.size() < form.size()) return false;
  int differ = 0;
  for (std::size_t i = 0; i < form.size(); ++i) differ += line[i] != form[i];
  return differ <= 1;
}

// The line is `form` but for at most one byte.
bool IsNearly(std::string_view line, std::string_view form) {
  return line.size() == form.size() && StartsNearly(line, form);
}

// The text with its entities read; a control byte (a NUL, a line break),
// which no path or name holds, is dropped (a byte lost beside it is then
// one byte away, as mended later).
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

constexpr std::string_view kUserStart = "<user login=\"";

// The login a user's start line (its windows-1251 bytes) names, when it
// reads: the text between its quotes, read as the file's reader reads an
// attribute (a NUL or a stray '&' in it is damage, and the element might
// be anyone's: a login read one byte wrong would give one user's list to
// another). The bytes before it may be damaged.
std::optional<std::string> OwnerOf(std::string_view rawLine) {
  const std::string_view value = rawLine.substr(kUserStart.size());
  std::size_t quote = value.find('"');
  // The closing quote itself damaged: the value is all but the last two
  // bytes, that quote and the '>' that ends the line.
  if (quote == std::string_view::npos && value.size() >= 2 && value.back() == '>') quote = value.size() - 2;
  if (quote == std::string_view::npos || value.size() != quote + 2) return std::nullopt;
  const auto tag = ParsePiece(std::string(kUserStart) + platform::text::FromCp1251(value.substr(0, quote)) +
                              "\"></user>");
  const XML_Parser::Tag* user = tag ? tag->FindChild("user") : nullptr;
  if (!user) return std::nullopt;
  return std::string(user->GetAttribute("login"));
}

// A path's text as stored, relative or not; a text whose relativity could
// not be read is relative unless it is a full path.
StoredScreen Resolved(const std::string& text, std::optional<bool> relative, std::string name) {
  const bool rel = relative ? *relative : !(text.size() > 0 && (text[0] == '/' || text[0] == '\\')) &&
                                              !(text.size() > 1 && text[1] == ':');
  return {ResolveStoredPath(text, rel), std::move(name)};
}

}  // namespace

std::optional<SalvagedScreen> ReadDamagedEntry(std::string_view line) {
  // One damaged byte leaves at least one of these as it was.
  const std::size_t rel = line.find("isRelative=\"");
  if (rel == std::string_view::npos && line.find("<path ") == std::string_view::npos &&
      line.find("</path>") == std::string_view::npos)
    return std::nullopt;
  std::optional<bool> relative;
  std::size_t attrEnd = std::string_view::npos;  // just after the last attribute read
  if (rel != std::string_view::npos && rel + 13 < line.size()) {
    const char digit = line[rel + 12];
    if (digit >= '0' && digit <= '9') relative = digit != '0';
    if (line[rel + 13] == '"') attrEnd = rel + 14;
  }
  std::string name;
  const std::size_t at = line.find(" name=\"");
  bool named = false;
  if (at != std::string_view::npos) {
    const std::size_t quote = line.find('"', at + 7);
    if (quote != std::string_view::npos) {
      name = platform::text::FromCp1251(Unescape(line.substr(at + 7, quote - at - 7)));
      attrEnd = quote + 1;
      named = true;
    }
  }
  // Where the text ends: at the closing tag's "</", or the byte before its
  // "/path>" when that '<' became another byte; at the line's end for a
  // line cut off.
  std::size_t close = line.rfind("</");
  if (close == std::string_view::npos) {
    const std::size_t path = line.rfind("/path>");
    close = path != std::string_view::npos && path > 0 ? path - 1 : line.size();
  }
  // The text begins after the start tag's '>'; after the name's closing
  // quote the next byte is that '>', whatever it became. With no '>' left
  // before the text's end, after the last byte that can end an attribute:
  // what follows is what is left of the path, its start lost to the damage.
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
  // had: the trader hears that one was lost.
  SalvagedScreen entry;
  entry.screen = text.empty() ? StoredScreen{std::string(), std::move(name)} : Resolved(text, relative, std::move(name));
  return entry;
}

SalvagedFile SalvageIniXml(std::string_view bytes) {
  SalvagedFile file;
  // The lines are told apart by their windows-1251 bytes, one byte a
  // letter, so a letter damaged into one outside ASCII is still one byte
  // off; what is read of them is read in UTF-8.
  const std::vector<std::string_view> raw = Lines(bytes);
  std::vector<std::string> converted;
  for (std::string_view line : raw) converted.push_back(platform::text::FromCp1251(line));
  const std::vector<std::string_view> lines(converted.begin(), converted.end());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (IsNearly(raw[i], "<Sounds>")) {
      std::string element;
      for (std::size_t j = i; j < lines.size(); ++j) {
        element += std::string(lines[j]) + "\r\n";
        if (IsNearly(raw[j], "</Sounds>") || j - i > 8) break;
      }
      if (!file.sounds)
        if (auto root = ParsePiece(element); root && root->FindChild("Sounds")) {
          file.soundsRoot = root;
          file.sounds = root->FindChild("Sounds");
        }
      continue;
    }
    // A screen list whose user's start tag is lost beyond one byte is a
    // list of nobody known: its entries are still read.
    const bool userStart = StartsNearly(raw[i], kUserStart);
    if (!userStart && !IsNearly(raw[i], "<screens>")) continue;
    SalvagedUser user;
    if (userStart) user.owner = OwnerOf(raw[i]);
    std::string element(lines[i]);
    bool closed = false;
    std::size_t j = i + 1;
    for (; j < lines.size() && !StartsNearly(raw[j], kUserStart); ++j) {
      const std::string_view line = lines[j];
      element += "\r\n" + std::string(line);
      if (IsNearly(raw[j], "</user>")) {
        closed = true;
        break;
      }
      if (IsNearly(raw[j], "<screens>") || IsNearly(raw[j], "</screens>")) continue;
      if (const auto piece = ParsePiece(line)) {
        for (int k = 0; k < piece->GetChildCount(); ++k) {
          const XML_Parser::Tag* path = piece->GetChild(k);
          const char* stored = path->GetText();
          user.screens.push_back({{ResolveStoredPath(stored ? stored : "", path->GetIntAttribute("isRelative") != 0),
                                   path->GetAttribute("name")},
                                  true});
        }
      } else if (auto entry = ReadDamagedEntry(raw[j])) {
        user.screens.push_back(std::move(*entry));
      }
    }
    // Whole is only what the writer wrote: a "user" whose login reads as
    // the one found above.
    if (closed && user.owner)
      if (auto root = ParsePiece(element); root && root->GetChildCount() == 1 && root->FindChild("user") &&
                                           root->FindChild("user")->GetAttribute("login") == *user.owner) {
        user.root = root;
        user.whole = root->FindChild("user");
      }
    file.users.push_back(std::move(user));
    i = closed ? j : j - 1;
  }
  return file;
}

}  // namespace shell
