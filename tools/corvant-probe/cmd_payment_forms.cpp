// corvant-probe amount-words: the bank forms' amount in words and sum.
#include <cstdio>

#include "account/core/amount_words.h"
#include "platform/text/text.h"
#include "tools/corvant-probe/probe.h"

namespace {

int AmountWords(const probe::Args& args) {
  if (args.empty()) return probe::Usage("amount-words");
  int rc = 0;
  for (const std::string& text : args) {
    const std::optional<double> amount = platform::text::ParseDouble(text);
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
