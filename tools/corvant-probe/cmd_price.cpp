// corvant-probe price: the price text helpers of the order dialogs.
#include <clocale>
#include <cstdio>
#include <string>

#include "tools/corvant-probe/probe.h"
#include "trading/core/price_text.h"

namespace {

int PriceCommand(const probe::Args& args) {
  // The user's locale must change nothing in how prices read and step.
  std::setlocale(LC_ALL, "");
  if (args.size() == 2 && args[0] == "normalize") {
    std::string text = args[1];
    // A text that is not wholly a number stays as typed and has no value:
    // the dialogs refuse it.
    const bool number = text.find_first_not_of(" \t") == std::string::npos || trading::ReadPriceText(text);
    const long long scaled = trading::NormalizePriceValue(text);
    if (!number) {
      std::printf("text: %s\nscaled: none (not a number)\n", text.c_str());
      return 1;
    }
    std::printf("text: %s\nscaled: %lld\n", text.c_str(), scaled);
    return 0;
  }
  if (args.size() == 3 && args[0] == "step" && (args[2] == "up" || args[2] == "down")) {
    std::printf("step: %s\n", trading::StepPriceText(args[1], args[2] == "up").c_str());
    return 0;
  }
  return probe::Usage("price");
}

PROBE_COMMAND("price",
              "normalize TEXT   (the canonical text and the value times 10000; exit 1 when TEXT is no number)\n"
              "step TEXT up|down   (the text one step up or down; empty when it cannot be stepped)",
              PriceCommand);

}  // namespace
