// corvant-uiprobe: one piece of the terminal's interface offscreen, steered
// from the command line (see uiprobe.h and docs/probe.md).
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>

#include "foundation/log.h"
#include "platform/files/atomic_file.h"
#include "platform/qt/qt_translations.h"
#include "platform/qt/screen_fit.h"
#include "platform/qt/dialog_keys.h"
#include "platform/qt/tab_order.h"
#include "platform/qt/title_fit.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/open_url.h"
#include "platform/ui/server_waits.h"
#include "script/el_script_library.h"
#include "script/el_word_trie.h"
#include "tools/corvant-uiprobe/probe_dialogs.h"
#include "tools/corvant-uiprobe/uiprobe.h"

namespace uiprobe {
namespace {

// Turns one command line into one run of a named noun. Nouns register by name in a shared map;
// main looks up the first argument, checks the rest against the usage texts, takes the common
// options out and hands what is left to the noun in a Session. The command line is settled before
// QApplication exists, and the handlers for dialogs, server waits and opened files are in place
// before the noun runs, whose result becomes the exit code. The map is a function's static, so it
// is built on first use, even by a registration made during static initialisation.
std::map<std::string, Noun>& Nouns() {
  static std::map<std::string, Noun> nouns;
  return nouns;
}

void PrintUsage(FILE* out, const Noun& noun) {
  std::size_t start = 0;
  const std::string& usage = noun.usage;
  // The <= lets an empty usage still print the noun's name once. A usage that ends in a newline
  // likewise gives a last line with the name alone.
  while (start <= usage.size()) {
    const auto nl = usage.find('\n', start);
    std::fprintf(out, "  %s %s\n", noun.name.c_str(),
                 usage.substr(start, nl == std::string::npos ? std::string::npos : nl - start).c_str());
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
}

// Takes the common options out of the arguments; false (after a message) on
// a bad one. The value of an option of the noun's `usage` stays its value,
// even one that reads as a common option.
bool TakeCommon(Args& args, const std::string& usage, CommonOptions& options,
                std::vector<ProbeDialogs::Answer>& answers) {
  Args rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    // Returns false so that a branch can print the message and leave in one statement. The name it
    // prints stays the option's own even after i has moved on to a value.
    auto missing = [&] {
      std::fprintf(stderr, "corvant-uiprobe: %s needs a value\n", a.c_str());
      return false;
    };
    if (a == "--dump") {
      options.dump = true;
    } else if (a == "--size") {
      if (!hasValue) return missing();
      int w = 0, h = 0;
      char tail = 0;
      // The %c catches trailing text: 640x400 converts two items and passes, 640x400px converts
      // three and is refused, 640 converts one and is refused.
      if (std::sscanf(args[++i].c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w <= 0 || h <= 0) {
        std::fprintf(stderr, "corvant-uiprobe: --size wants WxH, not '%s'\n", args[i].c_str());
        return false;
      }
      options.size = QSize(w, h);
    } else if (a == "--do") {
      if (!hasValue) return missing();
      options.steps.push_back(args[++i]);
    } else if (a == "--png") {
      if (!hasValue) return missing();
      options.png = args[++i];
    } else if (a == "--pixel") {
      if (!hasValue) return missing();
      QPoint p;
      if (!ParsePoint(args[++i], p)) {
        std::fprintf(stderr, "corvant-uiprobe: --pixel wants X,Y, not '%s'\n", args[i].c_str());
        return false;
      }
      options.pixels.push_back(p);
    } else if (a == "--answer") {
      if (!hasValue) return missing();
      std::string answer = args[++i];
      // A file answer takes two arguments, joined here for the parser: --answer file /tmp/a.pdf
      // becomes "file /tmp/a.pdf".
      if (answer == "file") {
        if (i + 1 >= args.size()) return missing();
        answer += " " + args[++i];
      }
      ProbeDialogs::Answer parsed;
      if (!ProbeDialogs::Parse(answer, parsed)) {
        std::fprintf(stderr, "corvant-uiprobe: --answer wants yes|no|ok|cancel|file PATH, not '%s'\n",
                     answer.c_str());
        return false;
      }
      answers.push_back(parsed);
    } else {
      rest.push_back(a);
      // Copying the value together with its option moves i past it, so in "--input --dump" the
      // second word never reaches the comparisons above.
      if (hasValue && cli::OptionName(a) == a && cli::TakesValue(usage, a)) rest.push_back(args[++i]);
    }
  }
  // The caller's arguments change only on success; after a failure they are as they were, though
  // options and answers may be partly filled.
  args = std::move(rest);
  return true;
}

}  // namespace

bool RegisterNoun(const Noun& noun) {
  // A name registered twice keeps the later noun.
  Nouns()[noun.name] = noun;
  return true;
}

void RefreshFunctionNames() {
  // A problem with the system library is only told on stderr; the caller gets no result and goes
  // on.
  script::EL_RefreshFunctionNames(script::EL_GetFunctionNames());
  if (const auto problem = script::EL_SystemLibraryProblem())
    std::fprintf(stderr, "corvant-uiprobe: %s: its functions are unknown\n", problem->c_str());
}

int UsageError(const std::string& noun, const std::string& message) {
  // An unknown noun yields an empty usage, and the overload below then prints the message alone.
  const auto it = Nouns().find(noun);
  return UsageError(noun, message, it != Nouns().end() ? it->second.usage : std::string());
}

int UsageError(const std::string& noun, const std::string& message, const std::string& usage) {
  std::fprintf(stderr, "corvant-uiprobe %s: %s\n", noun.c_str(), message.c_str());
  if (!usage.empty()) {
    std::fprintf(stderr, "usage:\n");
    PrintUsage(stderr, Noun{noun, usage, {}, {}});
  }
  // The fixed 2 lets a noun write "return UsageError(...)" and so end the program with the usage
  // error code.
  return 2;
}

}  // namespace uiprobe

int main(int argc, char** argv) {
  using namespace uiprobe;
  platform::files::FailWritesPastTheSizeLimit();
  // Log lines go to stderr and so stay apart from the results printed on stdout.
  SetLogConsole(&std::cerr);
  // Must come before QApplication, which chooses its platform plugin when constructed. A value
  // already in the environment wins, so the probe can also run on a real display.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (argc < 2 || !std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help")) {
    std::printf(
        "corvant-uiprobe: one piece of the interface offscreen.\n"
        "Common options: %s\n"
        "Steps: click|dblclick|rclick X,Y; drag X,Y X2,Y2; key NAME; type TEXT; press ID|ok|cancel;\n"
        "       check|uncheck ID; select ID TEXT; set ID TEXT; spin ID up|down; command ID; wait MS;\n"
        "       idle (until the window's background work has ended: a chart's script runs, an order\n"
        "       window's request);\n"
        "       tab N (a sheet's page); press next|back|finish (a wizard); tab-order (the focus chain\n"
        "       against where the controls stand); place (the window and its screen's free area);\n"
        "       select-rows R,... and dblclick-cell R,C (the table on show); header ID COL (a list's\n"
        "       column header); select ID TEXT picks a combo or list item, a list control's row by its\n"
        "       first cell, a sheet's page or a radio group's button. Steps act on the topmost modal window.\n"
        "Answers: yes|no|ok|cancel|file PATH (then No or Cancel)\n\nNouns:\n",
        kCommonUsage);
    for (const auto& [name, noun] : Nouns()) PrintUsage(stdout, noun);
    // The same help is a success when asked for and an error when the noun was left out.
    return argc < 2 ? 2 : 0;
  }
  const auto it = Nouns().find(argv[1]);
  if (it == Nouns().end()) {
    std::fprintf(stderr, "corvant-uiprobe: unknown noun '%s' (try 'corvant-uiprobe help')\n", argv[1]);
    return 2;
  }
  Args given(argv + 2, argv + argc);
  // A noun may work out its usage from the arguments given. This one text then serves the option
  // check, the error message and TakeCommon, which must agree on which options take a value.
  const std::string usage = it->second.usageOf ? it->second.usageOf(given) : it->second.usage;
  std::string error;
  std::optional<Args> checked = cli::CheckOptions(given, std::string(kCommonUsage) + "\n" + usage, error);
  if (!checked) return UsageError(it->first, error, usage);
  Args args = std::move(*checked);
  CommonOptions options;
  std::vector<ProbeDialogs::Answer> answers;
  if (!TakeCommon(args, usage, options, answers)) return 2;

  // Declared before the dialog handler and the session, so it is destroyed after them.
  QApplication app(argc, argv);
  // As the terminal: Qt's own texts in Russian; dialogs on their screen (the
  // title fitted first), as wide as their titles, tabbed in layout order.
  const auto qtRussian = platform::qt::InstallQtRussian();
  platform::qt::FitDialogsToScreens();
  platform::qt::FitDialogsToTitles();
  platform::qt::OrderDialogTabs();
  platform::qt::PressFocusedButtonsOnEnter();
  // A wait for the server that holds the window is told as it happens.
  platform::ui::DeclareWindowThread();
  platform::ui::SetServerWaitHandler([](const std::string& what) {
    // Waits before a window is up are not reported. The flush below puts the line out while the
    // wait is still going on, even into a pipe.
    if (!WindowShown()) return;
    std::printf("window held: %s\n", what.c_str());
    std::fflush(stdout);
  });
  auto dialogs = std::make_shared<ProbeDialogs>(std::move(answers));
  platform::ui::SetDialogHandler(dialogs);
  // A file the program wrote and would open in the desktop's program.
  platform::ui::SetFileOpener([](const std::string& path) {
    std::printf("open: %s\n", path.c_str());
    std::fflush(stdout);
    return true;
  });
  // Both are moved from here on; the noun reads them through the session.
  Session session(std::move(args), std::move(options));
  const int rc = it->second.run(session);
  std::fflush(stdout);
  return rc;
}
