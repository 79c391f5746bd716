#pragma once
// What the fuzz targets share: a property check that stops the run, and a
// scratch folder of this process for the files a reader takes from disk.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace fuzzsupport {

// Aborts (which the fuzzer reports with the input) when a property fails.
inline void Check(bool ok, const char* target, const char* what, const std::string& detail = {}) {
  if (ok) return;
  std::fprintf(stderr, "%s: property violated: %s %s\n", target, what, detail.c_str());
  std::abort();
}

// A folder of this process, in memory where there is such a file system
// (a reader's file is written for every input); made once, emptied never.
inline const std::filesystem::path& ScratchDir(std::string_view target) {
  static const std::filesystem::path dir = [&] {
    std::error_code ec;
    const auto base = std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                                    : std::filesystem::temp_directory_path();
    auto path = base / (std::string(target) + "." + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return dir;
}

inline void WriteAll(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fuzzsupport
