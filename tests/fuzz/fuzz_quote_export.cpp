// Fuzz target of the quote export configuration: "export.cfg" of the
// program folder, read into the table of symbol records and the endpoint
// the local feed program is served.
//
// Input: the file's bytes. Beyond "no crash" it checks that the table
// encodes to one 48-byte record per instrument with names that fit their
// fields, and that the configuration saved and read again by a new exporter
// gives the same table and endpoint.
#include <cstdint>
#include <string>
#include <vector>

#include "data/instrument_list.h"
#include "export/core/quote_exporter.h"
#include "platform/text/text.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

constexpr const char* kTarget = "fuzz_quote_export";
// A port no listener here gets: the exporter's listener is started by
// LoadConfig, and the fuzz runs must not serve anything.
constexpr std::uint16_t kNoPort = 1;

const InstrumentList& Instruments() {
  static InstrumentList* list = [] {
    auto* instruments = new InstrumentList;
    std::vector<Npp_Instrument> all;
    int id = 1;
    for (const char* name : {"EUR/USD", "GBP/USD", "USD/JPY", "XAU/USD"}) {
      Npp_Instrument instrument(id++);
      instrument.m_currency = name;
      instrument.m_label = name;
      all.push_back(instrument);
    }
    instruments->Replace(std::move(all));
    return instruments;
  }();
  return *list;
}

bool SameSymbols(const std::vector<QuoteExporter::ExportSymbol>& a, const std::vector<QuoteExporter::ExportSymbol>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].instrumentId != b[i].instrumentId || a[i].exportFlag != b[i].exportFlag || a[i].bidName != b[i].bidName ||
        a[i].askName != b[i].askName)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto folder = fuzzsupport::ScratchDir(kTarget);
  const auto file = folder / "export.cfg";
  fuzzsupport::WriteAll(file, std::string_view(reinterpret_cast<const char*>(data), size));

  std::vector<QuoteExporter::ExportSymbol> symbols;
  QuoteExporter::ExportEndpoint endpoint;
  {
    QuoteExporter exporter(Instruments(), "127.0.0.1", file, kNoPort);
    exporter.LoadConfig();
    symbols = exporter.Symbols();
    endpoint = exporter.Endpoint();
    fuzzsupport::Check(symbols.size() == static_cast<std::size_t>(Instruments().GetCount()), kTarget,
                       "one record per instrument");
    fuzzsupport::Check(QuoteExporter::EncodeSymbols(symbols).size() == symbols.size() * QuoteExporter::kSymbolBytes,
                       kTarget, "48 bytes a record");
    fuzzsupport::Check(QuoteExporter::EncodeEndpoint(endpoint).size() == QuoteExporter::kEndpointBytes, kTarget,
                       "16 bytes of endpoint");
    for (const auto& symbol : symbols)
      for (const std::string* name : {&symbol.bidName, &symbol.askName})
        fuzzsupport::Check(platform::text::ToCp1251(*name).size() <= QuoteExporter::kMaxName, kTarget,
                           "a name fits its field", *name);
    if (!exporter.SaveConfig()) return 0;
  }
  QuoteExporter again(Instruments(), "127.0.0.1", file, kNoPort);
  again.LoadConfig();
  fuzzsupport::Check(SameSymbols(again.Symbols(), symbols), kTarget, "a saved table reads the same");
  fuzzsupport::Check(again.Endpoint().address == endpoint.address && again.Endpoint().port == endpoint.port, kTarget,
                     "a saved endpoint reads the same");
  return 0;
}
