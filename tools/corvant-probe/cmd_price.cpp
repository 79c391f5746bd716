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
    const long long scaled = trading::NormalizePriceValue(text);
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
              "normalize TEXT   (the canonical text and the value times 10000)\n"
              "step TEXT up|down   (the text one step up or down; empty when it cannot be stepped)",
              PriceCommand);

}  // namespace
