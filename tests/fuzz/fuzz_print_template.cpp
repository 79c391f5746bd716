// Fuzz target of the bank forms' print templates (".prx" files of the
// program folder): sections of element lines, their origins, the row
// blocks ("Subform") a page repeats, as the print job walks them.
//
// Input: the first byte is the number of data rows of each page (0-255),
// the rest the template file. Every section the file names becomes a page.
// Beyond "no crash" it checks that every element line parses into texts cut
// to what its record holds, and that the job prints on a recording device.
#include <cstdint>
#include <string>
#include <vector>

#include "account/core/print_form_layout.h"
#include "account/core/print_job.h"
#include "platform/print/recording_print_device.h"
#include "platform/text/text.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

constexpr const char* kTarget = "fuzz_print_template";
constexpr std::size_t kMaxPages = 8;

// The sections the file names ("[name]" lines), as the layout reads them.
std::vector<std::string> Sections(const std::string& text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < text.size() && names.size() < kMaxPages) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') names.push_back(line.substr(1, line.size() - 2));
    start = end + 1;
  }
  return names;
}

void CheckItem(const account::FormItem& item) {
  using platform::text::ToCp1251;
  for (const std::string* text : {&item.text, &item.condition, &item.alternative})
    fuzzsupport::Check(ToCp1251(*text).size() <= account::kItemTextBytes, kTarget, "a text fits its record", *text);
  fuzzsupport::Check(ToCp1251(item.face).size() <= account::kItemFaceBytes, kTarget, "a face fits its record",
                     item.face);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int rows = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto file = fuzzsupport::ScratchDir(kTarget) / "form.prx";
  fuzzsupport::WriteAll(file, bytes);

  account::PrintJob job;
  for (const std::string& section : Sections(platform::text::FromCp1251(bytes))) {
    account::PrintFormLayout layout;
    if (!layout.Load(file, section)) continue;
    for (int i = 0; i < layout.GetItemCount(); ++i) {
      layout.ParseItem(i);
      CheckItem(layout.Item());
    }
    job.AddPage(file.string(), section, 1, rows);
  }
  platform::print::RecordingPrintDevice device(2100, 2970);
  job.Run(device);
  return 0;
}
