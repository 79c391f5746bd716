// Fuzz target of the compiled script readers: single compiled files (the
// three kinds with their trees) and script libraries (every entry).
//
// Input: the first byte chooses the reader (bit 0: library), the rest is
// the file. Beyond "no crash, no read out of bounds, no allocation sized by
// an unchecked count" it checks that a tree read, written again and read
// again gives the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "script/el_library_file.h"
#include "script/el_node_stream.h"
#include "script/el_script.h"
#include "script/el_script_library.h"

namespace {

using namespace script;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_script_files: property violated: %s\n", what);
  std::abort();
}

std::string Written(const ELang_Script& root) { return EL_TreeBytes(root); }

void RoundTrip(const ELang_Script* root) {
  if (!root) return;
  std::string first;
  try {
    first = Written(*root);
  } catch (const EL_SerializationError&) {
    return;  // a name windows-1251 cannot hold: refused, as it should be
  }
  EL_ByteReader again(first);
  auto back = EL_ReadNodeStream(again);
  Check(back != nullptr, "a written tree reads back");
  Check(Written(*back) == first, "a tree written twice gives the same bytes");
}

void ReadKinds(EL_LibraryReader& reader) {
  std::string source;
  std::unique_ptr<ELang_Script> root;
  if (reader.HasFlags(EL_FlagSignal)) {
    EL_SignalInfo info;
    root = reader.ReadSignal(info, &source, true);
  } else if (reader.HasFlags(EL_FlagFunction)) {
    EL_FunctionInfo info;
    root = reader.ReadFunction(info, &source, true);
  } else {
    EL_IndicatorSettings settings;
    root = reader.ReadIndicator(settings, &source, true);
  }
  RoundTrip(root.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool library = data[0] & 1;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    if (library) {
      EL_ScriptLibrary lib(bytes, "");
      while (lib.NextEntry()) {
        try {
          ReadKinds(lib);
        } catch (const EL_DeserializationError&) {
        }
      }
    } else {
      EL_LibraryReader reader(bytes);
      ReadKinds(reader);
    }
  } catch (const EL_DeserializationError&) {
  }
  return 0;
}
