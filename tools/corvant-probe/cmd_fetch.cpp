// corvant-probe fetch: downloads one URL with the program's download client,
// directly or through an HTTP proxy, and prints what came back.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/http_fetcher.h"
#include "platform/net/address.h"
#include "tools/corvant-probe/probe.h"

namespace {

// "HOST:PORT" into the proxy value; false with a message when it is not one.
bool ParseProxy(const std::string& text, HttpProxy& proxy) {
  // The last colon parts host from port, so a host text that itself holds colons stays whole.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  const auto address = platform::net::ResolveIPv4(text.substr(0, colon));
  char* end = nullptr;
  // strtol must stop at the terminating zero, so "8080x" is refused; "host:" yields 0 and falls to
  // the lower bound. The proxy is filled in only after all checks have passed, so a refused text
  // leaves it unchanged.
  const long port = std::strtol(text.c_str() + colon + 1, &end, 10);
  if (!address || !end || *end || port < 1 || port > 65535) return false;
  proxy.use = true;
  proxy.address = *address;
  proxy.port = static_cast<std::uint16_t>(port);
  return true;
}

// Writes through a temporary file so that a broken write leaves no half file.
bool WriteOut(const std::string& path, const KHeapArray<unsigned char>& bytes) {
  // The temporary file sits beside the target, which keeps the rename within one folder; its
  // stream must be closed, by the end of the inner block, before the rename.
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.get()), static_cast<std::streamsize>(bytes.count()));
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  return !ec;
}

int FetchCommand(const probe::Args& args) {
  const probe::Args urls =
      probe::Positional(args, {"--out", "--proxy", "--proxy-user", "--proxy-password", "--timeout", "--chunk"});
  const long long timeout = probe::IntOption(args, "--timeout", 60000);
  const long long chunk = probe::IntOption(args, "--chunk", 10240);
  // The upper bound is the largest 32-bit int, so the casts for GetBytes lose nothing. A timeout
  // of 0 passes, a chunk of 0 does not.
  if (urls.size() != 1 || timeout < 0 || timeout > 0x7FFFFFFF || chunk < 1 || chunk > 0x7FFFFFFF)
    return probe::Usage("fetch");

  HttpProxy proxy;
  const std::string proxy_text = probe::Option(args, "--proxy");
  if (!proxy_text.empty() && !ParseProxy(proxy_text, proxy)) {
    std::fprintf(stderr, "corvant-probe fetch: --proxy wants HOST:PORT, not '%s'\n", proxy_text.c_str());
    return 2;
  }
  proxy.login = probe::Option(args, "--proxy-user");
  proxy.password = probe::Option(args, "--proxy-password");

  HttpFetcher fetcher(proxy);
  KHeapArray<unsigned char> bytes;
  const std::size_t received =
      fetcher.GetBytes(urls[0], static_cast<int>(timeout), static_cast<int>(chunk), false, bytes);
  std::printf("bytes: %zu\n", received);
  std::printf("status: %ld\n", fetcher.StatusCode());
  std::printf("result: %s\n", fetcher.Failed() ? fetcher.LastError().c_str() : "complete");

  const std::string out = probe::Option(args, "--out");
  // With nothing received no file is made and an existing one stays as it is. Bytes that did
  // arrive are written even when the fetcher reports a failure, and the exit code still tells of
  // it.
  if (!out.empty() && received && !WriteOut(out, bytes)) {
    std::fprintf(stderr, "corvant-probe fetch: cannot write %s\n", out.c_str());
    return 1;
  }
  return fetcher.Failed() ? 1 : 0;
}

PROBE_COMMAND("fetch",
              "URL [--out FILE] [--proxy HOST:PORT --proxy-user U --proxy-password P] [--timeout MS] [--chunk BYTES]"
              "   (bytes received, HTTP status, result; exit 1 when it failed)",
              FetchCommand);

}  // namespace
