#pragma once
// corvant-uiprobe: one widget, view, dialog or drawing of the terminal
// offscreen, driven by scripted steps, with scripted answers to its boxes and
// text dumps, pixels or a PNG of what it shows. Each noun (or group of nouns)
// is one noun_<group>.cpp that registers itself with UIPROBE_NOUN; the
// options every noun takes are handled here.
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "tools/common/cli_args.h"

class DataManager;
struct OrderDialogFeeds;


namespace platform::qt {
class CommandRouter;
}

namespace uiprobe {

using Args = cli::Args;

// A modal window that closes by itself (a progress window) takes no steps:
// whoever opens it sets this property on it.
inline constexpr char kRunsItself[] = "uiprobeRunsItself";

// The options every noun takes.
struct CommonOptions {
  QSize size;                       // --size WxH (invalid: the noun's own)
  std::vector<std::string> steps;   // --do STEP, in order
  bool dump = false;                // --dump
  std::string png;                  // --png FILE
  std::vector<QPoint> pixels;       // --pixel X,Y
};

class Session {
 public:
  Session(Args args, CommonOptions options) : m_args(std::move(args)), m_options(std::move(options)) {}
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The noun's own arguments (the common options taken out).
  const Args& args() const { return m_args; }
  const CommonOptions& options() const { return m_options; }
  // --size, or `fallback` when it was not given.
  QSize Size(QSize fallback) const { return m_options.size.isValid() ? m_options.size : fallback; }

  // Where `command ID` steps go (none: to the root widget's router, if any).
  void SetRouter(platform::qt::CommandRouter* router) { m_router = router; }
  // Replaces the controls table of --dump with the noun's own dump.
  void SetDumper(std::function<void(QWidget* root)> dumper) { m_dumper = std::move(dumper); }
  // The widget that has the focus once the window is shown and active (a
  // view, as the terminal gives the focus to its active view); none: the
  // first of the window's tab order, as Qt chooses.
  void SetInitialFocus(QWidget* widget) { m_initialFocus = widget; }
  // What the `idle` step waits for: the end of the work the window does in
  // the background (a chart's script runs).
  void SetIdleWait(std::function<void()> wait) { m_idleWait = std::move(wait); }
  // Runs after each step: a window whose step sent a request waits here
  // for its answer, as its user does, so that the next step, the dump and
  // the picture find the answer shown.
  void SetAfterStep(std::function<void()> after) { m_afterStep = std::move(after); }

  // Shows the widget at --size, runs the steps, then prints the dump and
  // the pixels and writes the PNG (those that were asked for). The widget
  // may delete itself during the steps. 0, or 2 after a step it could not do.
  int Present(QWidget* root);
  // Prints the pixels of a drawing and writes its PNG.
  int PresentImage(const QImage& image);
  // For a dialog a noun shows in place of running it modally: the steps
  // after the one that opened it go to the dialog until it closes; the rest
  // go back to the window. False after a step it could not do. (A window
  // that is run modally gets the steps by itself: steps always act on the
  // topmost modal window; one left open when the steps ran out is dumped,
  // drawn when nothing was drawn yet, and closed.)
  bool RunStepsOn(QWidget* dialog);
  // The noun's dump (or the controls table) of a window.
  void Dump(QWidget* window) const;
  // The controls table of a window (id, kind, text, place, state).
  void DumpControls(QWidget* root) const;
  // A window still open after its steps: the dump (--dump) and, when no
  // window was drawn yet, the picture (--pixel, --png); it stays open.
  void Conclude(QWidget* window);
  // Whether a step could not be done.
  bool Failed() const { return m_failed; }
  // Whether steps are left to run.
  bool StepsLeft() const { return m_next < m_options.steps.size(); }
  // Runs the events that are due (and the deletions asked for).
  static void Settle();

 private:
  friend class ModalWatch;
  bool RunStep(QWidget* root, const std::string& step);
  void PrintPixels(const QImage& image) const;
  // The rows of every list control of a window ("row ID: CELL|CELL|...").
  void DumpRows(QWidget* root) const;
  // Starts handing the steps to modal windows as they open.
  void WatchModals();
  // A modal window that opened by itself: the steps, then (left open) the
  // dump, the picture and Cancel.
  void DriveModal(QWidget* window);
  bool Driven(const QWidget* window) const;

  Args m_args;
  CommonOptions m_options;
  platform::qt::CommandRouter* m_router = nullptr;
  std::function<void(QWidget*)> m_dumper;
  std::function<void()> m_idleWait;
  std::function<void()> m_afterStep;
  QPointer<QWidget> m_initialFocus;
  std::size_t m_next = 0;  // the next step to run
  bool m_failed = false;
  bool m_drawn = false;  // a window's picture was taken (the innermost one wins)
  QObject* m_watch = nullptr;
  std::vector<QPointer<QWidget>> m_driven;  // the windows the steps go to now
};

// The options every noun takes (Session::options()).
inline constexpr const char* kCommonUsage =
    "[--size WxH] [--do STEP]... [--answer A]... [--dump] [--png FILE] [--pixel X,Y]...";

struct Noun {
  std::string name;
  std::string usage;  // one line per form, shown by "help"
  std::function<int(Session&)> run;
  // A noun that hands its arguments on to sub-nouns of their own usage
  // gives the usage of the one the arguments name; any other noun's
  // arguments are checked against `usage` before it runs.
  std::function<std::string(const Args&)> usageOf = nullptr;
};

bool RegisterNoun(const Noun& noun);

// Argument helpers, shared with corvant-probe.
using cli::HasFlag;
using cli::Option;
using cli::Positional;
long long IntOption(const Args& args, const std::string& name, long long fallback);
// "X,Y"; false when the text is not two whole numbers so.
bool ParsePoint(const std::string& text, QPoint& point);
// A colour written 0xBBGGRR (or decimal); exits with a message when it is not one.
unsigned ColorOption(const Args& args, const std::string& name, unsigned fallback);
// Prints the message and the noun's usage (or `usage`) to standard error;
// returns 2.
int UsageError(const std::string& noun, const std::string& message);
int UsageError(const std::string& noun, const std::string& message, const std::string& usage);

// Whether the noun's window was shown: the noun's own set-up (a logon, a
// look at the server) comes before and holds no window.
bool WindowShown();

// The known function names, from the scripts folder as the terminal reads
// it; a system library there that cannot be read is named on standard
// error, since each of its functions is then unknown.
void RefreshFunctionNames();

// Logs on to --server/--port (--timeout) as --login/--password (--mode),
// printing "logon: ok|refused" or "connected: no".
bool LogOn(const Args& args);
// The order window's feeds as the terminal's, from `manager` (running,
// logged on): the open trades of its trades task; no rates subscription.
OrderDialogFeeds TradesFeed(DataManager& manager);
// Those options as a usage text names them.
#define UIPROBE_SESSION_OPTIONS "[--server ADDR] [--port N] --login L --password P [--mode N] [--timeout MS]"

}  // namespace uiprobe

#define UIPROBE_CONCAT2(a, b) a##b
#define UIPROBE_CONCAT(a, b) UIPROBE_CONCAT2(a, b)
// Registers a noun from its file: UIPROBE_NOUN("name", "usage", RunFunction);
#define UIPROBE_NOUN(name, usage, fn) \
  static const bool UIPROBE_CONCAT(uiprobe_noun_, __LINE__) = ::uiprobe::RegisterNoun({name, usage, fn})
