// corvant-probe amount-words: the bank forms' amount in words and sum.
#include <cstdio>

#include "account/core/amount_words.h"
#include "account/core/print_job.h"
#include "platform/print/recording_print_device.h"

#include <map>
#include "platform/text/text.h"
#include "tools/corvant-probe/probe.h"

namespace {

// Each amount is handled on its own: a bad one prints the prompt and sets the exit code to 1, and
// the remaining ones are still printed.
int AmountWords(const probe::Args& args) {
  if (args.empty()) return probe::Usage("amount-words");
  int rc = 0;
  for (const std::string& text : args) {
    const std::optional<double> amount = platform::text::ParseDouble(text);
    // A text that is no number never reaches SplitAmount, which can also refuse a number. Both
    // cases end in the same line below.
    const auto sum = amount ? account::SplitAmount(*amount) : std::nullopt;
    if (!sum) {
      std::printf("%s: Please enter a number.\n", text.c_str());
      rc = 1;
      continue;
    }
    std::printf("[%s] %s\n", account::FormatAmountInWords(*sum).c_str(), account::FormatSum(*sum).c_str());
  }
  return rc;
}

PROBE_COMMAND("amount-words", "AMOUNT...   # [WORDS] SUM as the bank forms print them", AmountWords);

}  // namespace

namespace {

// Pads with zeros to six digits, so 255 gives 0000ff.
std::string Hex6(unsigned colour) { return platform::text::FormatC("%06x", colour); }

int PrxDump(const probe::Args& args) {
  if (args.size() < 2) return probe::Usage("prx dump");
  account::PrintFormLayout layout;
  if (!layout.Load(args[0], args[1])) {
    std::printf("no section %s in %s\n", args[1].c_str(), args[0].c_str());
    return 1;
  }
  const account::FormRect& o = layout.Origin();
  std::printf("origin\t%d\t%d\t%d\t%d\n", o.left, o.top, o.right, o.bottom);
  for (int i = 0; i < layout.GetItemCount(); ++i) {
    // Has to come before Item(), which gives the element parsed last.
    layout.ParseItem(i);
    const account::FormItem& it = layout.Item();
    std::printf("%d\t%d\t%d\t%d\t%d\t%s\t%s\t%s\t%d\t%d\t%d\t%s\t%d\t%d\t%s\t%s\t%s\t%d\t%d\t%d\t%d\n", it.kind,
                it.rect.left, it.rect.top, it.rect.right, it.rect.bottom, it.text.c_str(), it.condition.c_str(),
                it.alternative.c_str(), it.bold ? 1 : 0, it.italic ? 1 : 0, it.underline ? 1 : 0, it.face.c_str(),
                it.size, it.transparent, Hex6(it.background).c_str(), Hex6(it.color).c_str(),
                Hex6(it.reserved).c_str(), it.number, it.border, it.width, it.format);
  }
  return 0;
}

// Adds the section with the given number of rows and prints how the job divided them, without
// printing a page.
int PrxPages(const probe::Args& args) {
  if (args.size() < 3) return probe::Usage("prx pages");
  account::PrintJob job;
  if (!job.AddPage(args[0], args[1], 1, static_cast<int>(platform::text::AtoI(args[2])))) {
    std::printf("page refused\n");
    return 1;
  }
  std::string line;
  for (const auto& page : job.Pages())
    line += (line.empty() ? "" : " ") + std::to_string(page.firstRow) + "-" + std::to_string(page.endRow);
  std::printf("%s\n", line.c_str());
  return 0;
}

PROBE_COMMAND("prx dump", "prx dump FILE SECTION   # origin, then kind and 20 fields per element (TAB-separated)", PrxDump);
PROBE_COMMAND("prx pages", "prx pages FILE SECTION ROWS   # first-end rows of each page the job makes", PrxPages);

}  // namespace

namespace {

// A job over one section whose fields are given on the command line; the
// others print their own names.
class RenderJob : public account::PrintJob {
 public:
  std::map<std::string, std::string> fields;
  // The data rows drawn, one list per page printed.
  std::vector<std::vector<int>> printedRows;

 protected:
  // Looks the name up with find, so asking for an unknown field does not add an empty entry to the
  // map. A field that was not given shows its own name, which makes it easy to spot in the output.
  void GetFieldValue(const std::string& name, std::string& value) override {
    const auto it = fields.find(name);
    value = it == fields.end() ? name : it->second;
  }
  // Opens an empty list for the page; PrepareRow then adds to the last one. A page without data
  // rows therefore still counts as printed.
  void BeginPage(int) override { printedRows.emplace_back(); }
  void PrepareRow(int, int row) override {
    // Calling back() on an empty vector is undefined, so a row that comes before any page is left
    // out.
    if (!printedRows.empty()) printedRows.back().push_back(row);
  }
};

// Writes one tab-separated line per call, with the fields that belong to its kind. Kinds not
// listed here are passed over silently.
void PrintCalls(const std::vector<platform::print::PrintCall>& calls) {
  using Kind = platform::print::PrintCall::Kind;
  for (const auto& c : calls) {
    switch (c.kind) {
      case Kind::SelectFont:
        std::printf("font\t%s\t%d\t%d\t%d\t%d\n", c.font.face.c_str(), c.font.height, c.font.weight,
                    c.font.italic ? 1 : 0, c.font.underline ? 1 : 0);
        break;
      case Kind::TextRect:
        std::printf("text\t%d\t%d\t%d\t%d\t%u\t%06x\t%06x\t%d\t%s\n", c.x, c.y, c.x2, c.y2, c.format, c.colour,
                    c.background, c.transparent ? 1 : 0, c.text.c_str());
        break;
      case Kind::Fill: std::printf("fill\t%d\t%d\t%d\t%d\t%06x\n", c.x, c.y, c.x2, c.y2, c.colour); break;
      case Kind::Polyline: {
        std::printf("line\t%d\t%06x", c.width, c.colour);
        for (const auto& p : c.points) std::printf("\t%d,%d", p.x, p.y);
        std::printf("\n");
        break;
      }
      case Kind::StartPage: std::printf("page\n"); break;
      default: break;
    }
  }
}

// The first two arguments are the file and the section by position, so the options are looked for
// from the third on.
int PrxRender(const probe::Args& args) {
  if (args.size() < 2 || !probe::HasFlag(args, "--record")) return probe::Usage("prx render");
  RenderJob job;
  // Without --pages the range runs from 1 to 65535.
  int rows = 0, from = 1, to = 65535;
  // Stops one short of the end, so args[++i] has a value to read. An option standing last without
  // its value is ignored.
  for (std::size_t i = 2; i + 1 < args.size(); ++i) {
    if (args[i] == "--field") {
      const std::string& pair = args[++i];
      // Split at the first equals sign, so the value may contain more of them: A=b=c sets A to
      // "b=c". A pair without one is skipped.
      const auto eq = pair.find('=');
      if (eq != std::string::npos) job.fields[pair.substr(0, eq)] = pair.substr(eq + 1);
    } else if (args[i] == "--rows") {
      rows = static_cast<int>(platform::text::AtoI(args[++i]));
    } else if (args[i] == "--pages") {
      const std::string& range = args[++i];
      // "2-4" gives 2 to 4, and "3" gives 3 to 3: without a dash, substr takes the whole text and
      // the end repeats the start.
      const auto dash = range.find('-');
      from = static_cast<int>(platform::text::AtoI(range.substr(0, dash)));
      to = dash == std::string::npos ? from : static_cast<int>(platform::text::AtoI(range.substr(dash + 1)));
    }
  }
  if (!job.AddPage(args[0], args[1], 1, rows)) {
    std::printf("page refused\n");
    return 1;
  }
  platform::print::RecordingPrintDevice device(2100, 2970);
  // Fills both the device's calls and the job's printedRows, so they are read only afterwards.
  if (!job.Run(device, from, to)) {
    std::printf("printing failed\n");
    return 1;
  }
  PrintCalls(device.Calls());
  // The pages printed, each as its first and end data row.
  std::string line;
  // The end is one past the last row: rows 0 to 9 print as 0-10. Only the first and last entries
  // are looked at, and a page without data rows prints as a dash.
  for (const auto& page : job.printedRows)
    line += " " + (page.empty() ? std::string("-") : std::to_string(page.front()) + "-" + std::to_string(page.back() + 1));
  std::printf("printed%s\n", line.c_str());
  return 0;
}
PROBE_COMMAND("prx render", "prx render FILE SECTION [--field NAME=VALUE]... [--rows N] [--pages FROM-TO] --record   # the drawing "
              "calls, one per line, then printed FIRST-END per page printed (its data rows)",
              PrxRender);

}  // namespace
