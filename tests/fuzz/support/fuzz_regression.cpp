// Runs a fuzz target's entry point over its stored inputs (the seeds and
// every input that once found a fault), and over each input's prefixes, in
// the ordinary test build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "tests/support/test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(FuzzRegression, StoredInputs) {
  const auto dir = testsupport::DataDir() / "fuzz" / CORVANT_FUZZ_NAME;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(entry.path());
  ASSERT_FALSE(files.empty()) << "no stored inputs in " << dir;
  std::sort(files.begin(), files.end());
  LLVMFuzzerTestOneInput(nullptr, 0);
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string bytes = testsupport::ReadFile(file);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    EXPECT_EQ(LLVMFuzzerTestOneInput(data, bytes.size()), 0);
    // Inputs cut short are the commonest damage; try every length of the
    // small ones and a spread of lengths of the others.
    const std::size_t step = std::max<std::size_t>(1, bytes.size() / 256);
    for (std::size_t n = 0; n < bytes.size(); n += step) {
      std::vector<std::uint8_t> prefix(data, data + n);  // its own block, so a read past it is caught
      LLVMFuzzerTestOneInput(prefix.data(), prefix.size());
    }
  }
}
