// corvant-probe fetch run as a process of its own against the loopback web
// folders.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>

#include "tests/http/web_fixture.h"

namespace {

// What one run of the program leaves behind: both output streams in one string and the exit code.
// The code stays -1 when the process could not be started or did not exit normally, so it matches
// none of the 0, 1 and 2 the tests expect.
struct ProbeRun {
  int exit_code = -1;
  std::string output;
};

ProbeRun Probe(const std::string& arguments) {
  // The line goes through the shell, so spaces in the arguments split them, and 2>&1 is needed
  // because popen reads standard output alone.
  const std::string command = std::string(CORVANT_BINARY_DIR) + "/tools/corvant-probe fetch " + arguments + " 2>&1";
  ProbeRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace

using ProbeFetch = webtest::WebFolders;

TEST_F(ProbeFetch, DownloadsA25000ByteFileIntact) {
  const auto out = root() / "got.bin";
  const ProbeRun run = Probe(server.Url("/update/big.bin") + " --out " + out.string());
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("bytes: 25000\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("result: complete\n"), std::string::npos) << run.output;
  EXPECT_TRUE(testsupport::ReadFile(out) == webtest::Pattern(25000));
}

TEST_F(ProbeFetch, StalledServerEndsInATimeOutWithWhatArrivedAndAFailure) {
  // The server holds back after 5000 of the 25000 body bytes; only the 300 time-out can end this
  // run.
  server.SetStallAfter(5000);
  const auto out = root() / "part.bin";
  const ProbeRun run = Probe(server.Url("/update/big.bin") + " --timeout 300 --out " + out.string());
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("bytes: 5000\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("result: failed: timed out"), std::string::npos) << run.output;
  EXPECT_TRUE(testsupport::ReadFile(out) == webtest::Pattern(5000));
}

TEST_F(ProbeFetch, GoesThroughTheProxyWithoutShowingThePassword) {
  // Names under .invalid do not resolve, so the fetch can succeed only by handing the whole URL to
  // the proxy.
  const ProbeRun run = Probe("http://files.invalid/update/ip.xml --proxy 127.0.0.1:" + std::to_string(server.Port()) +
                        " --proxy-user user --proxy-password pass");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // One request means the credentials went with the first try, without waiting for a refusal.
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].Header("Proxy-Authorization"), "Basic dXNlcjpwYXNz");
  EXPECT_EQ(run.output.find("pass\n"), std::string::npos) << run.output;

  // Bad arguments give 2, apart from the 1 of a failed download.
  EXPECT_EQ(Probe("http://files.invalid/x --proxy nohostport").exit_code, 2);
  EXPECT_EQ(Probe("").exit_code, 2);
}
