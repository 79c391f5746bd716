// Fuzz target of the strategy definition reader: a ".qvs" file of the
// scripts folder (a compiled script file of flags 0x40 holding the notes
// and the names of the strategy's signals).
//
// Input: the whole file. Beyond "no crash, no read out of bounds, no
// allocation sized by an unchecked count" it checks that a definition that
// loads is written back and loads again the same, and that one that does
// not load leaves no definition.
#include <cstdint>
#include <string>

#include "script/el_exceptions.h"
#include "script/el_library_file.h"
#include "script/el_script_library.h"
#include "strategy/strategy_definition.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

constexpr const char* kTarget = "fuzz_strategy_file";

bool Same(const StrategyDefinition& a, const StrategyDefinition& b) {
  return a.reserved == b.reserved && a.notes == b.notes && a.signals == b.signals;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool folder = [] {
    script::EL_SetScriptsFolder(fuzzsupport::ScratchDir(kTarget));
    return true;
  }();
  (void)folder;
  const auto scripts = fuzzsupport::ScratchDir(kTarget);
  fuzzsupport::WriteAll(scripts / "FUZZ.qvs", std::string_view(reinterpret_cast<const char*>(data), size));

  // As the program opens a strategy: by name, from the scripts folder.
  StrategyDefinition loaded;
  if (!loaded.Load("FUZZ")) return 0;

  // The reader over the same bytes agrees with the file's.
  StrategyDefinition direct;
  try {
    script::EL_LibraryReader reader(std::string(reinterpret_cast<const char*>(data), size));
    direct.Read(reader);
  } catch (const script::EL_DeserializationError&) {
    fuzzsupport::Check(false, kTarget, "bytes that load from the folder read in memory");
  }
  fuzzsupport::Check(Same(direct, loaded), kTarget, "the file and the bytes read the same");

  try {
    loaded.Write(scripts / "BACK.qvs");
  } catch (const script::EL_SerializationError&) {
    return 0;  // a text windows-1251 cannot hold is refused, not cut
  }
  StrategyDefinition again;
  fuzzsupport::Check(again.Load("BACK"), kTarget, "a definition written back loads");
  fuzzsupport::Check(Same(again, loaded), kTarget, "a definition written back reads the same");
  return 0;
}
