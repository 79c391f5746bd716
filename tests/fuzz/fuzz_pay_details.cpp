// Fuzz target of the payment details: "qvparameters.xml", the dealing
// rules and the bank, WebMoney and Yandex details a deposit's bank forms
// are filled from.
//
// Input: the file's bytes. Beyond "no crash" it checks that a file that
// does not load leaves the details as they were, and that details that
// load fill and print each of the three bank forms that come with the
// program.
#include <cstdint>
#include <string>

#include "account/core/payment_forms.h"
#include "data/user_info.h"
#include "foundation/ole_date_time.h"
#include "platform/print/recording_print_device.h"
#include "shell/core/pay_details.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

constexpr const char* kTarget = "fuzz_pay_details";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto folder = fuzzsupport::ScratchDir(kTarget);
  static const bool templates = [&] {
    account::InstallPrintTemplates(folder);
    return true;
  }();
  (void)templates;
  const auto file = folder / "qvparameters.xml";
  fuzzsupport::WriteAll(file, std::string_view(reinterpret_cast<const char*>(data), size));

  PayDetails details;
  if (!details.load(file)) {
    fuzzsupport::Check(details.Version() == -1 && details.Rules().empty(), kTarget,
                       "a file that does not load changes nothing");
    return 0;
  }
  UserInfo client;
  client.recipient = "Savings bank 1234\n\r40817810000000000001";
  for (int form = 1; form <= 3; ++form) {
    const account::PaymentFormData values =
        account::InitialFormData(client, "123456", 1234.56, OleDateTime(2026, 12, 15, 0, 0, 0));
    account::PaymentFormJob job(form, values, details, "044525225");
    fuzzsupport::Check(job.Prepare(folder.string() + "/"), kTarget, "a bank form's template loads");
    platform::print::RecordingPrintDevice device(2100, 2970);
    fuzzsupport::Check(job.Run(device), kTarget, "a bank form prints");
  }
  return 0;
}
