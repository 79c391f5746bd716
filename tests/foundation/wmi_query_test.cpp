/*
 * Points the system information at two small files, so that the answers read from them are the
 * same on any machine, and checks that InitSecurity succeeds once per process.
 */
#include "foundation/wmi_query.h"

#include <gtest/gtest.h>

#include "platform/sysinfo/sysinfo.h"
#include "tests/support/test_support.h"
#include "tests/support/wmi_query_access.h"

TEST(WmiQuery, AnswersTheReportPropertiesAndEmptyForTheRest) {
  testsupport::TempDir dir;
  // The sources are shared by the whole process, so they are put back at the end.
  const auto saved = platform::sysinfo::GetSources();
  platform::sysinfo::SetSources({dir.path() / "os-release", dir.path() / "product"});
  testsupport::WriteFile(dir.path() / "os-release", "PRETTY_NAME=\"Test OS 1\"\n");
  testsupport::WriteFile(dir.path() / "product", "Box 9\n");

  WmiQuery q;
  EXPECT_EQ(q.GetProperty("Win32_OperatingSystem", "Caption"), "") << "not connected yet";
  ASSERT_TRUE(q.Connect());
  EXPECT_EQ(q.GetProperty("Win32_OperatingSystem", "Caption"), "Test OS 1");
  EXPECT_EQ(q.GetProperty("Win32_OperatingSystem", "ServicePackMajorVersion"), "0");
  EXPECT_FALSE(q.GetProperty("Win32_OperatingSystem", "Version").empty());
  EXPECT_EQ(q.GetProperty("Win32_ComputerSystemProduct", "Name"), "Box 9");
  EXPECT_EQ(q.GetProperty("Win32_OperatingSystem", "NoSuchProperty"), "");
  EXPECT_EQ(q.GetProperty("Win32_NoSuchClass", "Name"), "");
  platform::sysinfo::SetSources(saved);
}

TEST(WmiQuery, SecuritySucceedsOncePerProcess) {
  // Success is remembered per process, not per object; an earlier call would otherwise make the
  // first one here fail.
  WmiQueryTestAccess::ForgetSecurity();
  WmiQuery a, b;
  EXPECT_TRUE(a.InitSecurity());
  EXPECT_FALSE(b.InitSecurity());
}
