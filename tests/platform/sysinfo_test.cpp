#include "platform/sysinfo/sysinfo.h"

#include <gtest/gtest.h>

#include "platform/net/address.h"
#include "tests/support/test_support.h"

namespace si = platform::sysinfo;

namespace {

// Points the readers at fixture files for the life of the object.
class FixtureSources {
 public:
  explicit FixtureSources(const testsupport::TempDir& dir) : saved_(si::GetSources()) {
    si::SetSources({dir.path() / "os-release", dir.path() / "product_name"});
  }
  ~FixtureSources() { si::SetSources(saved_); }

 private:
  si::Sources saved_;
};

}  // namespace

TEST(SysInfo, OsCaptionAndProductFromTheirFiles) {
  testsupport::TempDir dir;
  FixtureSources sources(dir);
  struct Case {
    std::string os_release, expected;
  } cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Debian GNU/Linux 12 (bookworm)"},
      {"NAME='Alpine Linux'\nVERSION_ID=3.19\n", "Alpine Linux"},
      {"NAME=Plain\n", "Plain"},
      {"", ""},
  };
  for (const auto& c : cases) {
    testsupport::WriteFile(dir.path() / "os-release", c.os_release);
    EXPECT_EQ(si::OsCaption(), c.expected) << c.os_release;
  }
  testsupport::WriteFile(dir.path() / "product_name", "Standard PC (Q35 + ICH9, 2009)\n");
  EXPECT_EQ(si::ProductName(), "Standard PC (Q35 + ICH9, 2009)");
}

TEST(SysInfo, UnreadableSourcesGiveEmptyTexts) {
  testsupport::TempDir dir;
  FixtureSources sources(dir);  // neither file exists
  EXPECT_EQ(si::OsCaption(), "");
  EXPECT_EQ(si::ProductName(), "");
}

TEST(SysInfo, KernelValuesAndAdapters) {
  EXPECT_FALSE(si::OsVersion().empty());
  const std::string build = si::OsBuildNumber();
  for (char c : build) EXPECT_TRUE(c >= '0' && c <= '9') << build;
  // Loopback has no hardware address: nothing is found toward 127.0.0.1.
  EXPECT_FALSE(si::MacAddressToward(platform::net::kLoopback).has_value());
  // A machine may have no adapter with a hardware address at all; when it
  // has one, it is not all zeros.
  if (auto mac = si::FirstAdapterMac()) {
    bool nonzero = false;
    for (auto b : *mac) nonzero |= b != 0;
    EXPECT_TRUE(nonzero);
  }
}
