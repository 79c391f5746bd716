#pragma once
// The loopback web folders every download test uses: an update folder with
// "ip.xml", "big.bin" (25000 bytes) and an empty file, and a charts folder.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"
#include "tools/corvant-dealer/web/web_server.h"

namespace webtest {

inline std::string Pattern(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

inline const std::string kIpXml =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ip>\r\n\t<ip2>\r\n\t\t<main>10.0.0.1</main>\r\n"
    "\t</ip2>\r\n</ip>\r\n";

class WebFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(m_dir.path() / "update");
    std::filesystem::create_directories(m_dir.path() / "charts");
    testsupport::WriteFile(m_dir.path() / "update" / "ip.xml", kIpXml);
    testsupport::WriteFile(m_dir.path() / "update" / "big.bin", Pattern(25000));
    testsupport::WriteFile(m_dir.path() / "update" / "empty.txt", "");
    testsupport::WriteFile(m_dir.path() / "secret.txt", "outside the folders");
    server.AddFolder("/update/", m_dir.path() / "update");
    server.AddFolder("/charts/", m_dir.path() / "charts");
    ASSERT_TRUE(server.Start());
  }

  const std::filesystem::path& root() const { return m_dir.path(); }

  // A proxy named by the machine's environment must not come between the
  // tests and their loopback server.
  testsupport::ScopedEnv m_no_proxy{"no_proxy", "127.0.0.1,localhost"};
  testsupport::ScopedEnv m_no_proxy_upper{"NO_PROXY", "127.0.0.1,localhost"};
  testsupport::TempDir m_dir;
  dealer::WebServer server;
};

}  // namespace webtest
