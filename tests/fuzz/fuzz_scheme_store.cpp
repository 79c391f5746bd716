// Fuzz target of the colour scheme store ("UserColorSchemes.xml"), a file
// every user of the program folder shares.
//
// Input: the file's bytes. Beyond "no crash" it checks that saving a new
// scheme loses nothing: every scheme read before is read again after the
// save, and a file that was not read whole is kept, byte for byte, as
// "UserColorSchemes.xml.damaged".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "chart/color_scheme_store.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_scheme_store: property violated: %s\n", what);
  std::abort();
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder of this process, in memory where there is such a file system:
// every save syncs its file, which on a disk would set the pace.
const std::filesystem::path& Folder() {
  static const std::filesystem::path path = [] {
    std::error_code ec;
    const auto base = std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                                    : std::filesystem::temp_directory_path();
    auto p = base / ("fuzz_scheme_store." + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(Folder(), ignored);
    });
    return p;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = Folder() / "UserColorSchemes.xml";
  std::filesystem::path damaged = file;
  damaged += ".damaged";
  std::error_code ec;
  std::filesystem::remove(damaged, ec);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  Gpp_ColorSchemeStore store(file);
  store.load();
  const auto before = store.userSchemes();
  if (std::filesystem::exists(damaged)) Check(ReadAll(damaged) == bytes, "a damaged file is kept as it was");
  if (!store.setUserScheme("fuzz new scheme", Gpp_ColorScheme::standard())) return 0;
  Gpp_ColorSchemeStore again(file);
  again.load();
  Check(!std::filesystem::exists(damaged) || ReadAll(damaged) == bytes, "the save did not touch the damaged copy");
  Check(again.isUserScheme("fuzz new scheme"), "the new scheme is there");
  for (const auto& [name, scheme] : before) {
    if (name == "fuzz new scheme") continue;
    Check(again.isUserScheme(name), "every scheme read before the save is there after it");
    Check(again.lookup(name) == store.lookup(name) || store.isPreset(name), "with its colours");
  }
  return 0;
}
