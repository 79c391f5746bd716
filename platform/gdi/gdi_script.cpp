/*
 * Turns drawing calls into text lines and text lines back into calls. On the way out, SelectLine
 * reads an object's attributes and a ScriptLine appends them one by one. On the way in,
 * ReplayScript cuts the script into lines, SplitArgs turns the rest of a line into typed
 * arguments, and the Signatures table checks them before the matching Dc method is called. The two
 * directions share one argument order, so a change to what SelectLine writes needs the same change
 * in Signatures and in the replay branch.
 */
#include "platform/gdi/gdi_script.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace platform::gdi {

std::string FormatColor(COLORREF c) {
  // Seven characters and the terminating zero fill the buffer exactly. The Get?Value helpers mask
  // to 0..255, so each part is two digits; 0x000080FF gives "#ff8000".
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
  return buf;
}

ScriptLine& ScriptLine::Int(long long value) {
  m_line += ' ';
  m_line += std::to_string(value);
  return *this;
}

ScriptLine& ScriptLine::Color(COLORREF color) {
  m_line += ' ';
  m_line += FormatColor(color);
  return *this;
}

// Quotes, backslashes and line breaks are escaped because the replay splits the script at '\n'
// before it looks at quotes: a raw line break would cut the text in two.
ScriptLine& ScriptLine::Text(std::string_view text) {
  m_line += " \"";
  for (char ch : text) {
    switch (ch) {
      case '"': m_line += "\\\""; break;
      case '\\': m_line += "\\\\"; break;
      case '\n': m_line += "\\n"; break;
      default: m_line += ch;
    }
  }
  m_line += '"';
  return *this;
}

// Picks the concrete class by kind(), which each subclass's constructor fixes, so the static_casts
// match the object. A font's strikeOut and charSet are not written; a replayed font gets the
// LogFont defaults for them.
std::string SelectLine(const GdiObject& object) {
  switch (object.kind()) {
    case GdiObject::Kind::Pen: {
      const LogPen& p = static_cast<const Pen&>(object).log();
      return ScriptLine("SelectPen").Int(p.style).Int(p.width).Color(p.color).str();
    }
    case GdiObject::Kind::Brush: {
      const LogBrush& b = static_cast<const Brush&>(object).log();
      return ScriptLine("SelectBrush").Int(b.style).Color(b.color).str();
    }
    case GdiObject::Kind::Font: {
      const LogFont& f = static_cast<const Font&>(object).log();
      ScriptLine line("SelectFont");
      line.Int(f.height).Int(f.width).Int(f.weight).Int(f.italic).Int(f.underline).Text(f.face);
      // Turned fonts only: recordings of unturned text read as before.
      if (f.escapement != 0) line.Int(f.escapement);
      return line.str();
    }
    case GdiObject::Kind::Region: {
      const RECT& r = static_cast<const Region&>(object).rect();
      return ScriptLine("SelectClipRgn").Int(r.left).Int(r.top).Int(r.right).Int(r.bottom).str();
    }
  }
  return {};
}

namespace {

// One argument of a script line.
struct Arg {
  enum Kind { Int, Color, Text } kind;
  long long number = 0;
  std::string text;
};

// Splits at blanks and types each word by its first character: '"' starts a text, '#' a colour,
// the rest must be a number. An empty string gives an empty list. On failure the result is nullopt
// and why holds the reason, which ReplayScript relies on to tell an error.
std::optional<std::vector<Arg>> SplitArgs(std::string_view s, std::string& why) {
  std::vector<Arg> args;
  std::size_t i = 0;
  while (true) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
    if (i >= s.size()) break;
    if (s[i] == '"') {
      Arg a{Arg::Text, 0, {}};
      ++i;
      bool closed = false;
      while (i < s.size()) {
        char ch = s[i++];
        if (ch == '"') {
          closed = true;
          break;
        }
        // Undoes ScriptLine::Text: the character after a backslash is taken as it is, except that
        // n becomes a line break. Reading it here also keeps an escaped quote from closing the
        // text.
        if (ch == '\\' && i < s.size()) {
          ch = s[i++];
          if (ch == 'n') ch = '\n';
        }
        a.text += ch;
      }
      if (!closed) {
        why = "unterminated text";
        return std::nullopt;
      }
      args.push_back(std::move(a));
      continue;
    }
    std::size_t end = i;
    while (end < s.size() && s[end] != ' ' && s[end] != '\t' && s[end] != '\r') ++end;
    // Never empty, since s[i] is neither a blank nor past the end here; word[0] below depends on
    // that.
    const std::string_view word = s.substr(i, end - i);
    i = end;
    if (word[0] == '#') {
      unsigned value = 0;
      const auto [p, ec] = std::from_chars(word.data() + 1, word.data() + word.size(), value, 16);
      // Length 7 demands all six digits, so "#fff" is refused, and the end pointer check refuses
      // trailing characters that are not hexadecimal.
      if (word.size() != 7 || ec != std::errc() || p != word.data() + word.size()) {
        why = "bad colour " + std::string(word);
        return std::nullopt;
      }
      // The text has red first but a COLORREF has it in the low byte, so the parts are taken out
      // and repacked: "#ff8000" becomes 0x000080FF.
      args.push_back({Arg::Color, RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF), {}});
      continue;
    }
    long long value = 0;
    const auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The range spans both int and unsigned 32-bit values, because some arguments are later cast
    // to int and others to unsigned.
    if (ec != std::errc() || p != word.data() + word.size() || value < -(1LL << 31) || value > 0xFFFFFFFFLL) {
      why = "bad number " + std::string(word);
      return std::nullopt;
    }
    args.push_back({Arg::Int, value, {}});
  }
  return args;
}

// What each call takes: 'i' an integer, 'c' a colour, 't' a text.
const std::map<std::string, std::string, std::less<>>& Signatures() {
  static const std::map<std::string, std::string, std::less<>> table = {
      {"SelectPen", "iic"},      {"SelectBrush", "ic"},        {"SelectFont", "iiiiit"},
      {"SelectClipRgn", "iiii"}, {"IntersectClipRect", "iiii"}, {"SetROP2", "i"},
      {"SetBkMode", "i"},        {"SetBkColor", "c"},           {"SetTextColor", "c"},
      {"SetTextAlign", "i"},     {"SaveDC", ""},                {"RestoreDC", "i"},
      {"MoveTo", "ii"},          {"LineTo", "ii"},              {"Rectangle", "iiii"},
      {"FillRect", "iiiiic"},    {"Ellipse", "iiii"},           {"Arc", "iiiiiiii"},
      {"SetPixel", "iic"},       {"TextOut", "iit"},            {"ExtTextOut", "iiiiiiit"},
      {"DrawText", "tiiiii"},
  };
  return table;
}

}  // namespace

// Checks and runs one line at a time, so the calls before a bad line have already reached dc when
// it returns false. error is written only on failure and may be null.
bool ReplayScript(std::string_view script, Dc& dc, std::string* error) {
  int lineNo = 0;
  std::size_t pos = 0;
  while (pos < script.size()) {
    std::size_t end = script.find('\n', pos);
    if (end == std::string_view::npos) end = script.size();
    std::string_view line = script.substr(pos, end - pos);
    pos = end + 1;
    // Counted before blank and comment lines are skipped, so the number in an error matches the
    // line in the script.
    ++lineNo;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;

    const std::size_t space = line.find(' ');
    const std::string_view name = line.substr(0, space);
    std::string why;
    // The npos test is needed: substr with a start past the end throws. A name without arguments,
    // such as SaveDC, passes an empty view.
    auto args = SplitArgs(space == std::string_view::npos ? std::string_view{} : line.substr(space), why);
    const auto sig = Signatures().find(name);
    // Nothing to do: SplitArgs has already set why, and that reason is kept over "unknown call".
    if (!args) {
    } else if (sig == Signatures().end()) {
      why = "unknown call " + std::string(name);
    } else if (!(name == "SelectClipRgn" && args->empty())) {
      const std::string& want = sig->second;
      // A turned font carries its escapement last.
      const bool turnedFont = name == "SelectFont" && args->size() == want.size() + 1;
      // The sizes are settled first, so the loop below cannot index past the arguments. SelectFont
      // passes with 6 arguments, or with 7 when the last is an integer.
      bool ok = want.size() == args->size() || (turnedFont && (*args)[want.size()].kind == Arg::Int);
      for (std::size_t k = 0; ok && k < want.size(); ++k)
        ok = (want[k] == 'i' && (*args)[k].kind == Arg::Int) || (want[k] == 'c' && (*args)[k].kind == Arg::Color) ||
             (want[k] == 't' && (*args)[k].kind == Arg::Text);
      if (!ok) why = std::string(name) + " takes " + want;
    }
    // An empty why also means args holds a value, which the dereference below needs.
    if (!why.empty()) {
      if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    }

    const auto& a = *args;
    // Values above the int range wrap: 4294967295 becomes -1.
    auto n = [&](std::size_t k) { return static_cast<int>(a[k].number); };
    auto c = [&](std::size_t k) { return static_cast<COLORREF>(a[k].number); };
    if (name == "SelectPen") {
      dc.SelectObject(CreatePen(n(0), n(1), c(2)));
    } else if (name == "SelectBrush") {
      dc.SelectObject(CreateBrushIndirect({n(0), c(1)}));
    } else if (name == "SelectFont") {
      LogFont f;
      f.height = n(0), f.width = n(1), f.weight = n(2), f.italic = n(3) != 0, f.underline = n(4) != 0, f.face = a[5].text;
      // The script has one angle, so orientation is given the same value as escapement.
      if (a.size() > 6) f.escapement = f.orientation = n(6);
      dc.SelectObject(CreateFontIndirect(f));
    } else if (name == "SelectClipRgn") {
      dc.SelectClipRgn(a.empty() ? nullptr : CreateRectRgn(n(0), n(1), n(2), n(3)));
    } else if (name == "IntersectClipRect") {
      dc.IntersectClipRect(n(0), n(1), n(2), n(3));
    } else if (name == "SetROP2") {
      dc.SetROP2(n(0));
    } else if (name == "SetBkMode") {
      dc.SetBkMode(n(0));
    } else if (name == "SetBkColor") {
      dc.SetBkColor(c(0));
    } else if (name == "SetTextColor") {
      dc.SetTextColor(c(0));
    } else if (name == "SetTextAlign") {
      dc.SetTextAlign(static_cast<unsigned>(a[0].number));
    } else if (name == "SaveDC") {
      dc.SaveDC();
    } else if (name == "RestoreDC") {
      dc.RestoreDC(n(0));
    } else if (name == "MoveTo") {
      dc.MoveTo(n(0), n(1));
    } else if (name == "LineTo") {
      dc.LineTo(n(0), n(1));
    } else if (name == "Rectangle") {
      dc.Rectangle(n(0), n(1), n(2), n(3));
    } else if (name == "FillRect") {
      // The brush travels in the line as style and colour and is handed straight to FillRect,
      // leaving the selected brush alone.
      dc.FillRect({n(0), n(1), n(2), n(3)}, CreateBrushIndirect({n(4), c(5)}));
    } else if (name == "Ellipse") {
      dc.Ellipse(n(0), n(1), n(2), n(3));
    } else if (name == "Arc") {
      dc.Arc(n(0), n(1), n(2), n(3), n(4), n(5), n(6), n(7));
    } else if (name == "SetPixel") {
      dc.SetPixel(n(0), n(1), c(2));
    } else if (name == "TextOut") {
      dc.TextOut(n(0), n(1), a[2].text);
    } else if (name == "ExtTextOut") {
      const RECT r{n(3), n(4), n(5), n(6)};
      // Four zeros stand for a call without a rectangle, so they are passed on as a null pointer.
      dc.ExtTextOut(n(0), n(1), static_cast<unsigned>(a[2].number), r == RECT{} ? nullptr : &r, a[7].text);
    } else if (name == "DrawText") {
      RECT r{n(1), n(2), n(3), n(4)};
      dc.DrawText(a[0].text, r, static_cast<unsigned>(a[5].number));
    }
  }
  return true;
}

}  // namespace platform::gdi
