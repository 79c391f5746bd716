// The client environment reports as the dealer receives them after logon.
#include "data/client_reports.h"

#include <gtest/gtest.h>

#include <regex>

#include "tests/support/wmi_query_access.h"
#include "platform/sysinfo/sysinfo.h"
#include "tests/client/client_fixture.h"
#include "tests/support/test_support.h"

namespace {

using clienttest::ClientSession;
using clienttest::ParamsOf;
using Mac = MacAddressReport::Mac;
using Params = std::vector<std::vector<std::string>>;

// A report whose adapter look-ups answer as the test says.
class ScriptedMacReport : public MacAddressReport {
 public:
  // The two answers stand in for the machine's own look-ups, so Init can be driven through each
  // case: a best address, only a fallback, or neither.
  ScriptedMacReport(SessionManager& session, std::optional<Mac> best, std::optional<Mac> fallback)
      : MacAddressReport(session), m_best(best), m_fallback(fallback) {}
  std::optional<Mac> FindBestAdapter() const override { return m_best; }
  // Init turns to this answer only when FindBestAdapter gives none. With both set, the best one is
  // sent and this one is not.
  std::optional<Mac> FindNetBiosAdapter() const override { return m_fallback; }

 private:
  std::optional<Mac> m_best, m_fallback;
};

// The system information read from fixture files for the life of the object.
class ScopedSystem {
 public:
  // The current sources are saved in the initialiser list, before the body replaces them. A null
  // argument leaves its file unwritten, so that source names a file that does not exist and reads
  // as unreadable.
  ScopedSystem(const char* osRelease, const char* product) : m_saved(platform::sysinfo::GetSources()) {
    platform::sysinfo::Sources sources{m_dir.path() / "os-release", m_dir.path() / "product_name"};
    if (osRelease) testsupport::WriteFile(sources.os_release, osRelease);
    if (product) testsupport::WriteFile(sources.product_name, product);
    platform::sysinfo::SetSources(sources);
    // The system information can be set up once per process, so without this a report in an
    // earlier test would leave the first report of this scope with empty texts.
    WmiQueryTestAccess::ForgetSecurity();
  }
  // Members are destroyed after this body, so the sources have stopped naming paths in m_dir
  // before the directory object goes.
  ~ScopedSystem() { platform::sysinfo::SetSources(m_saved); }

 private:
  testsupport::TempDir m_dir;
  platform::sysinfo::Sources m_saved;
};

class ClientReports : public ClientSession {};

TEST_F(ClientReports, BothReportsReachTheDealerAfterLogon) {
  // The report must take PRETTY_NAME rather than NAME, and the product name without its line end:
  // "Box 9\n" is sent as "Box 9".
  ScopedSystem system("NAME=Plain\nPRETTY_NAME=\"Test OS 1\"\n", "Box 9\n");
  ASSERT_TRUE(LogOn());
  ScriptedMacReport mac(session, Mac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, std::nullopt);
  EXPECT_TRUE(mac.Init(platform::ui::kNoWindow));
  EXPECT_TRUE(SystemInfoReport(session).Init(platform::ui::kNoWindow));

  EXPECT_EQ(ParamsOf(server, 3003), (Params{{"00-1a-2b-3c-4d-5e"}}));
  EXPECT_EQ(mac.GetMacText(), "00-1a-2b-3c-4d-5e");
  // Version, build and volume serial differ between machines, so the expected texts are built from
  // the same look-ups; only the name and the product are fixed.
  const std::string os = "Test OS 1 " + platform::sysinfo::OsVersion() + " ServicePack 0 Build " +
                         platform::sysinfo::OsBuildNumber();
  const std::string serial = SystemInfoReport::FormatSerial(platform::sysinfo::RootVolumeSerial());
  EXPECT_EQ(ParamsOf(server, 3005), (Params{{serial, os, "Box 9"}}));
  EXPECT_TRUE(server.WaitForLog("client report: MAC address 00-1a-2b-3c-4d-5e", 5000));
  EXPECT_TRUE(server.WaitForLog("client report: volume serial " + serial + ", system \"" + os, 5000));
}

TEST_F(ClientReports, TheAdapterFoundOnThisMachineIsSentLowerCase) {
  ASSERT_TRUE(LogOn());
  MacAddressReport mac(session);
  const bool found = mac.FindBestAdapter() || mac.FindNetBiosAdapter();
  // Checked before the skip, so a machine without an address still proves that Init returns false.
  EXPECT_EQ(mac.Init(platform::ui::kNoWindow), found);
  if (!found) GTEST_SKIP() << "this machine has no adapter with a hardware address";
  const auto sent = ParamsOf(server, 3003);
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].size(), 1u);
  EXPECT_TRUE(std::regex_match(sent[0][0], std::regex("([0-9a-f]{2}-){5}[0-9a-f]{2}"))) << sent[0][0];
}

TEST_F(ClientReports, AdapterFallbackAndNothingSentWithoutAnAddressOrOffline) {
  const Mac a{1, 2, 3, 4, 5, 6}, b{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  // Both addresses are present, so the missing logon alone makes Init fail.
  ScriptedMacReport offline(session, a, b);
  EXPECT_FALSE(offline.Init(platform::ui::kNoWindow));
  EXPECT_FALSE(SystemInfoReport(session).Init(platform::ui::kNoWindow));

  ASSERT_TRUE(LogOn());
  ScriptedMacReport none(session, std::nullopt, std::nullopt);
  EXPECT_FALSE(none.Init(platform::ui::kNoWindow));
  // Also shows that the attempts made before the logon were not kept and sent after it.
  EXPECT_TRUE(ParamsOf(server, 3003).empty());
  EXPECT_TRUE(ParamsOf(server, 3005).empty());

  ScriptedMacReport fallback(session, std::nullopt, b);
  EXPECT_TRUE(fallback.Init(platform::ui::kNoWindow));
  ScriptedMacReport best(session, a, b);
  EXPECT_TRUE(best.Init(platform::ui::kNoWindow));
  // The dealer lists requests in order of arrival: the fallback's first, then the best one's.
  EXPECT_EQ(ParamsOf(server, 3003), (Params{{"aa-bb-cc-dd-ee-ff"}, {"01-02-03-04-05-06"}}));
}

// Unreadable system information gives empty texts, never an exception, and
// the report still goes with the serial number.
TEST_F(ClientReports, TheSystemReportGoesWithWhateverCouldBeRead) {
  ASSERT_TRUE(LogOn());
  const std::string serial = SystemInfoReport::FormatSerial(platform::sysinfo::RootVolumeSerial());
  {
    ScopedSystem unreadable(nullptr, nullptr);
    EXPECT_TRUE(SystemInfoReport(session).Init(platform::ui::kNoWindow));
    // The system information can be set up once per process: a second
    // report has none of it.
    EXPECT_TRUE(SystemInfoReport(session).Init(platform::ui::kNoWindow));
  }
  const auto sent = ParamsOf(server, 3005);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0][0], serial);
  // A search pinned to position 0 is a prefix test. The text starts with the space that would
  // follow the system name, which is empty here; the build number is not compared.
  EXPECT_EQ(sent[0][1].rfind(" " + platform::sysinfo::OsVersion() + " ServicePack 0 Build ", 0), 0u) << sent[0][1];
  EXPECT_EQ(sent[0][2], "");
  // Here the whole system text is empty, version included, but the serial still goes.
  EXPECT_EQ(sent[1], (std::vector<std::string>{serial, "", ""}));
}

TEST(ClientReportTexts, MacAndSerialForms) {
  EXPECT_EQ(MacAddressReport::FormatMac({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}), "00-1a-2b-3c-4d-5e");
  EXPECT_EQ(MacAddressReport::FormatMac({0xFF, 0, 0, 0, 0, 0x0F}), "ff-00-00-00-00-0f");
  // Upper case without padding: the leading zero of 0A is dropped, while a MAC byte keeps both
  // digits.
  EXPECT_EQ(SystemInfoReport::FormatSerial(0x0A1B2C3D), "A1B2C3D");
  EXPECT_EQ(SystemInfoReport::FormatSerial(0), "0");
  EXPECT_EQ(SystemInfoReport::FormatSerial(0xFFFFFFFFu), "FFFFFFFF");
}

}  // namespace
