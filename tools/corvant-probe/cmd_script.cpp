// corvant-probe script: the script language's scanner, word lists and
// numeric helpers from the command line.
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/text/text.h"
#include "script/el_array_storage.h"
#include "script/el_numeric.h"
#include "script/el_orders.h"
#include "script/el_parser.h"
#include "script/el_scanner.h"
#include "script/el_word_trie.h"
#include "tools/corvant-probe/cmd_script.h"
#include "tools/corvant-probe/probe.h"

namespace probe_script {

std::string Shortest(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string ReadFile(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int ReportParseFailure(const script::EL_VedeRedovavuParser::Error& e) {
  std::printf("E%d %d:%d '%s' expected=%d\n%s\n", e.code, e.token.line, e.token.column, e.token.text.c_str(),
              e.expected, EL_ParserErrorText(e).c_str());
  return 1;
}

int ReportScannerFailure(const script::EL_VedeRedovavuScanner::Error& e) {
  std::printf("scanner error kind=%d position=%d line=%d column=%d\n%s\n", e.kind, e.position, e.line, e.column,
              EL_ScannerErrorText(e).c_str());
  return 1;
}

std::vector<std::string> ListOption(const probe::Args& args, const std::string& name) {
  std::vector<std::string> out;
  std::stringstream list(probe::Option(args, name));
  for (std::string f; std::getline(list, f, ',');)
    if (!f.empty()) out.push_back(platform::text::UpperCase(f));
  return out;
}

}  // namespace probe_script

namespace {

using namespace script;
using namespace probe_script;

int Tokens(const probe::Args& args) {
  if (args.size() != 2) return probe::Usage("script");
  std::ifstream in(args[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "corvant-probe script: cannot read %s\n", args[1].c_str());
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  try {
    auto scanner = EL_VedeRedovavuScanner::FromUtf8(text.str());
    EL_Token token;
    bool more = true;
    while (more) {
      more = scanner.Next(token);
      std::printf("%d\t%d\t%d\t%d\t%s\n", token.code, token.position, token.line, token.column,
                  token.text.c_str());
    }
  } catch (const EL_VedeRedovavuScanner::Error& e) {
    return ReportScannerFailure(e);
  }
  return 0;
}

int Words(const probe::Args& args) {
  const std::string reserved = probe::Option(args, "--is-reserved");
  const std::string noise = probe::Option(args, "--is-noise");
  if (!reserved.empty() || !noise.empty()) {
    const bool yes = !reserved.empty() ? EL_GetReservedWords().Contains(reserved)
                                       : EL_GetNoiseWords().Contains(noise);
    std::printf("%s\n", yes ? "true" : "false");
    return 0;
  }
  std::printf("keywords %d\nreserved %d\nnoise %d\nextra %d\nfunctions %d\n", EL_KeywordCount(),
              EL_GetReservedWords().Count(), EL_GetNoiseWords().Count(),
              EL_GetExtraWords().Count(), EL_GetFunctionNames().Count());
  return 0;
}

using Numbers = std::vector<double>;
struct Helper {
  std::size_t arity;
  std::function<double(const Numbers&)> call;
};

const std::map<std::string, Helper>& Helpers() {
  static const std::map<std::string, Helper> helpers = {
      {"ToInt", {1, [](const Numbers& a) { return double(EL_ToInt(a[0])); }}},
      {"IntPower", {2, [](const Numbers& a) { return double(EL_IntPower(EL_ToInt(a[0]), EL_ToInt(a[1]))); }}},
      {"RoundTo", {2, [](const Numbers& a) { return EL_RoundTo(a[0], EL_ToInt(a[1])); }}},
      {"IntPart", {1, [](const Numbers& a) { return EL_IntPart(a[0]); }}},
      {"IntPortion", {1, [](const Numbers& a) { return EL_IntPortion(a[0]); }}},
      {"FracPart", {1, [](const Numbers& a) { return EL_FracPart(a[0]); }}},
      {"FracPortion", {1, [](const Numbers& a) { return EL_FracPortion(a[0]); }}},
      {"Remainder", {2, [](const Numbers& a) { return EL_Remainder(a[0], a[1]); }}},
      {"Mod", {2, [](const Numbers& a) { return EL_Mod(a[0], a[1]); }}},
      {"DateToYear", {1, [](const Numbers& a) { return EL_DateToYear(a[0]); }}},
      {"DateToMonth", {1, [](const Numbers& a) { return EL_DateToMonth(a[0]); }}},
      {"DateToDay", {1, [](const Numbers& a) { return EL_DateToDay(a[0]); }}},
      {"TimeToHour", {1, [](const Numbers& a) { return EL_TimeToHour(a[0]); }}},
      {"TimeToMinute", {1, [](const Numbers& a) { return EL_TimeToMinute(a[0]); }}},
      {"MakeDate", {3, [](const Numbers& a) { return EL_MakeDate(EL_ToInt(a[0]), EL_ToInt(a[1]), EL_ToInt(a[2])); }}},
      {"DaySerial", {3, [](const Numbers& a) { return EL_DaySerial(EL_ToInt(a[0]), EL_ToInt(a[1]), EL_ToInt(a[2])); }}},
      {"YmdToJulian", {3, [](const Numbers& a) { return EL_YmdToJulian(EL_ToInt(a[0]), EL_ToInt(a[1]), EL_ToInt(a[2])); }}},
      {"DateToSerial", {1, [](const Numbers& a) { return EL_DateToSerial(a[0]); }}},
      {"DateToJulian", {1, [](const Numbers& a) { return EL_DateToJulian(a[0]); }}},
      {"SerialToDate", {1, [](const Numbers& a) { return EL_SerialToDate(a[0]); }}},
      {"JulianToDate", {1, [](const Numbers& a) { return EL_JulianToDate(a[0]); }}},
      {"PointDistance", {4, [](const Numbers& a) { return EL_PointDistance(a[0], a[1], a[2], a[3]); }}},
      {"PointToSegmentDistance", {6, [](const Numbers& a) {
         return EL_PointToSegmentDistance(a[0], a[1], a[2], a[3], a[4], a[5]); }}},
  };
  return helpers;
}

// "2,3" -> {2, 3}; false on anything but whole numbers.
bool IntList(const std::string& text, std::vector<int>& out) {
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    const auto v = platform::text::ParseInt(item);
    if (!v || *v < INT32_MIN || *v > INT32_MAX) return false;
    out.push_back(static_cast<int>(*v));
  }
  return !out.empty();
}

// index DIMS INDICES: the flat element position, or the error text.
int CalcIndex(const probe::Args& args) {
  std::vector<int> sizes, indices;
  if (args.size() != 2 || !IntList(args[0], sizes) || !IntList(args[1], indices))
    return probe::Usage("script");
  try {
    EL_CheckArraySizes(sizes, false);
    EL_IndexList list;
    list.SetValues(indices);
    std::printf("%lld\n", static_cast<long long>(EL_FlatPosition(sizes, EL_ArrayElementCount(sizes), list)));
    return 0;
  } catch (const EL_Exception_ExecutionError& e) {
    std::printf("%s\n", e.Message().c_str());
    return 1;
  }
}

// canfill ID PRICE A B: the fill price of an order timing on a bar running
// from A to B (the price itself when the kind leaves it alone), or "no".
int CalcCanFill(const probe::Args& args) {
  if (args.size() != 4) return probe::Usage("script");
  const auto id = platform::text::ParseInt(args[0]);
  const auto price = platform::text::ParseDouble(args[1]);
  const auto a = platform::text::ParseDouble(args[2]);
  const auto b = platform::text::ParseDouble(args[3]);
  if (!id || *id < EL_NodeThisBarOnClose || *id > EL_NodeOrHigher || !price || !a || !b)
    return probe::Usage("script");
  ELang_OrderTiming timing(static_cast<int>(*id));
  double fill = *price;
  if (!timing.CanFill(*a, *b, *price, fill)) {
    std::printf("no\n");
    return 0;
  }
  std::printf("%s\n", Shortest(fill).c_str());
  return 0;
}

std::map<std::string, int (*)(const probe::Args&)>& CalcForms() {
  static std::map<std::string, int (*)(const probe::Args&)> forms = {
      {"index", CalcIndex},
      {"canfill", CalcCanFill},
  };
  return forms;
}

int Calc(const probe::Args& args) {
  if (args.size() < 2) return probe::Usage("script");
  const std::string& name = args[1];
  const probe::Args rest(args.begin() + 2, args.end());
  if (name == "NumberFromText") {
    std::string joined;
    for (const auto& a : rest) joined += (joined.empty() ? "" : " ") + a;
    std::printf("%s\n", Shortest(EL_NumberFromText(joined)).c_str());
    return 0;
  }
  if (const auto form = CalcForms().find(name); form != CalcForms().end())
    return form->second(rest);
  const auto it = Helpers().find(name);
  if (it == Helpers().end()) {
    std::fprintf(stderr, "corvant-probe script calc: no helper named %s\n", name.c_str());
    return 2;
  }
  if (rest.size() != it->second.arity) {
    std::fprintf(stderr, "corvant-probe script calc: %s takes %zu numbers\n", name.c_str(),
                 it->second.arity);
    return 2;
  }
  Numbers numbers;
  for (const auto& a : rest) {
    const auto v = platform::text::ParseDouble(a);
    if (!v) {
      std::fprintf(stderr, "corvant-probe script calc: not a number: %s\n", a.c_str());
      return 2;
    }
    numbers.push_back(*v);
  }
  std::printf("%s\n", Shortest(it->second.call(numbers)).c_str());
  return 0;
}

// parse [--mode M] [--name N] [--functions A,B] [--dump] FILE
// parse --expr TEXT [--input NAME]
int Parse(const probe::Args& args) {
  const probe::Args files = probe::Positional(args, {"--mode", "--name", "--functions", "--expr", "--input"});
  const std::string expr = probe::Option(args, "--expr");
  std::vector<std::string> functions = ListOption(args, "--functions");
  try {
    if (probe::HasFlag(args, "--expr")) {
      EL_GetFunctionNames().Replace(functions);
      const std::string input = probe::Option(args, "--input");
      if (input.empty()) {
        auto parsed = EL_ParseExpression(expr);
        std::printf("%s\n", parsed->Expression()->ToSource().c_str());
        return 0;
      }
      ELang_Script script("PROBE");
      script.DeclareInput(input, std::make_unique<ELang_NumericLiteral>(0));
      const bool assigned = EL_SetInputValue(expr, input, script);
      std::printf("%s = %s\n", platform::text::UpperCase(input).c_str(),
                  assigned ? script.Input(input)->ValueText().c_str() : "(no such input)");
      return assigned ? 0 : 1;
    }
    if (files.size() != 2) return probe::Usage("script");
    bool ok = false;
    const std::string text = ReadFile(files[1], ok);
    if (!ok) {
      std::fprintf(stderr, "corvant-probe script: cannot read %s\n", files[1].c_str());
      return 1;
    }
    const int mode = static_cast<int>(probe::IntOption(args, "--mode", EL_ModeIndicator));
    std::string name = probe::Option(args, "--name");
    if (name.empty()) {
      name = files[1].substr(files[1].find_last_of('/') + 1);
      name = name.substr(0, name.find('.'));
    }
    // Saving a function adds its name to the known functions first.
    if (mode == EL_ModeFunction) functions.push_back(platform::text::UpperCase(name));
    EL_GetFunctionNames().Replace(functions);
    EL_VedeRedovavuParser parser(name, text, mode);
    auto root = parser.Parse();
    if (probe::HasFlag(args, "--dump")) {
      EL_TreeDump tree;
      root->Dump(tree, 0);
      for (std::size_t i = 0; i < tree.lines.size(); ++i)
        std::printf("%s%s\n", std::string(tree.levels[i] * 2, ' ').c_str(), tree.lines[i].c_str());
      return 0;
    }
    const auto* body = static_cast<const ELang_Block*>(root->Body());
    for (const auto& statement : body->Statements()) std::printf("%s\n", statement->ToSource().c_str());
    return 0;
  } catch (const EL_VedeRedovavuParser::Error& e) {
    return ReportParseFailure(e);
  } catch (const EL_VedeRedovavuScanner::Error& e) {
    return ReportScannerFailure(e);
  }
}

int Script(const probe::Args& args) {
  if (args.empty()) return probe::Usage("script");
  if (args[0] == "tokens") return Tokens(args);
  if (args[0] == "words") return Words(args);
  if (args[0] == "calc") return Calc(args);
  if (args[0] == "parse") return Parse(args);
  if (args[0] == "compile" || args[0] == "dump" || args[0] == "lib") return probe_script::Files(args);
  if (args[0] == "run") return probe_script::Run(args);
  if (args[0] == "eval") return probe_script::Eval(args);
  if (args[0] == "colour") return probe_script::Colour(args);
  return probe::Usage("script");
}

PROBE_COMMAND("script",
              "tokens FILE                  (one line per token: code, position, line, column, text)\n"
              "words [--is-reserved WORD | --is-noise WORD]   (list sizes, or true/false)\n"
              "calc NAME ARGS...            (a numeric or date helper by its name; shortest text)\n"
              "calc index DIMS INDICES      (flat element position, e.g. index 2,3 1,2; or the error text)\n"
              "calc canfill ID PRICE A B    (fill price of order timing ID 34..38 on a bar from A to B, or no)\n"
              "parse [--mode M] [--name N] [--functions A,B] [--dump] FILE   (each statement's text, or the tree)\n"
              "parse --expr TEXT [--input NAME] [--functions A,B]   (one expression, or its value bound to an input)\n"
              "compile --kind function|indicator|signal [--name N] [--no-source] [--progress] [--cancel-after TOKENS]\n"
              "        [--functions A,B] [--function-dir DIR] SOURCE OUT   (a compiled script file; the known functions\n"
              "        are the scripts folder's and --functions)\n"
              "dump FILE [--write OUT]      (flags, source size and tree of a compiled file; OUT: written again)\n"
              "lib export OUT FILE... [--no-source] | lib list FILE | lib import FILE --scripts DIR [--yes] [NAME...]\n"
              "run SCRIPT BARS [--input NAME=VALUE]... [--function-dir DIR] [--period MIN] [--pips P] [--symbol S]\n"
              "    [--stop-after-ms N] [--json]   (an indicator over a bars file: bar, bar number, four plots)\n"
              "eval EXPR [BARS] [--function-dir DIR] [--period MIN] [--pips P] [--symbol S]   (value at the last bar)\n"
              "colour FILE [--highlight N] [--functions A,B]   (the editor's colouring: LINE COLUMN LENGTH COLOUR per run)\n"
              "run, eval: [--output FILE] (PRINT lines; else stderr \"print: ...\") [--files-dir DIR] (FILE's folder)",
              Script);

}  // namespace
