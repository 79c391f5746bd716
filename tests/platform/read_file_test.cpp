#include "platform/files/read_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using platform::files::FileRead;

namespace {

// A reading in one line: "Read <bytes>", "Missing", "Failed <kind>".
std::string Describe(const FileRead& read) {
  switch (read.status) {
    case FileRead::Status::Read:
      return "Read " + read.bytes;
    case FileRead::Status::Missing:
      return "Missing";
    case FileRead::Status::Failed:
      break;
  }
  switch (read.failure) {
    case FileRead::Failure::Error:
      return "Failed (" + read.reason + ")";
    case FileRead::Failure::NotAFile:
      return "Failed, not a file";
    case FileRead::Failure::TooLong:
      return "Failed, too long";
  }
  return "?";
}

// What may stand where a stored file should: each is made at the path.
struct Entry {
  const char* what;
  std::function<void(const fs::path&)> make;
};
const Entry kEntries[] = {
    {"a file", [](const fs::path& p) { testsupport::WriteFile(p, "abcd"); }},
    {"missing", [](const fs::path&) {}},
    {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
    {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
    {"a link to /dev/null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
    {"a link to a file",
     [](const fs::path& p) {
       testsupport::WriteFile(p.string() + ".real", "abcd");
       fs::create_symlink(p.string() + ".real", p);
     }},
    {"a dangling link", [](const fs::path& p) { fs::create_symlink(p.string() + ".gone", p); }},
    {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
};

// Each reader over each entry, in a child that may neither wait nor grow
// for ever.
void ExpectReadings(const std::function<FileRead(const fs::path&)>& read, const std::vector<std::string>& want) {
  ASSERT_EQ(want.size(), std::size(kEntries));
  testsupport::TempDir dir;
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(kEntries[i].what);
    const fs::path path = dir.path() / ("entry" + std::to_string(i));
    kEntries[i].make(path);
    EXPECT_EQ(testsupport::RunBounded([&] { return Describe(read(path)); }), want[i]);
  }
}

}  // namespace

// No reading opens a FIFO (which waits for a writer) or a device (which
// may never end, or read as an empty file); a folder is the system's error.
TEST(ReadFile, OnlyARegularFileIsRead) {
  const std::vector<std::string> whole = {
      "Read abcd", "Missing", "Failed, not a file",     "Failed, not a file", "Failed, not a file",
      "Read abcd", "Missing", "Failed (Is a directory)"};
  ExpectReadings([](const fs::path& p) { return platform::files::ReadWholeFile(p); }, whole);
  ExpectReadings([](const fs::path& p) { return platform::files::ReadRegularFile(p, 4); }, whole);
  std::vector<std::string> head = whole;
  head[0] = head[5] = "Read abc";
  ExpectReadings([](const fs::path& p) { return platform::files::ReadRegularFileHead(p, 3); }, head);
  std::vector<std::string> bounded = whole;
  bounded[0] = bounded[5] = "Failed, too long";
  ExpectReadings([](const fs::path& p) { return platform::files::ReadRegularFile(p, 3); }, bounded);
}
