/*
 * Downloads a URL directly or through the proxy fixed at construction. Each call reopens the
 * inherited session in the matching mode and then runs the base class's download, so the base's
 * status and failure flag describe the latest call.
 */
#include "foundation/http_fetcher.h"

#include "foundation/localized_text.h"
#include "platform/net/address.h"
#include "resources/string_ids.h"

namespace {

// The program's title names it to the web server.
std::string UserAgent() { return RuResString(IDS_APP_TITLE).GetText(); }

}  // namespace

HttpFetcher::HttpFetcher(HttpProxy proxy, HttpProgress* notify) : HttpSession(notify), m_proxy(std::move(proxy)) {}

std::size_t HttpFetcher::GetBytes(const std::string& url, int timeout_ms, int chunk_size, bool async,
                                  KHeapArray<unsigned char>& bytes) {
  if (m_proxy.use) {
    // The result needs no check here: a proxy that is refused leaves the session closed, so the
    // download fails with "no session" and does not go out directly.
    OpenViaProxy(platform::net::AddressText(m_proxy.address), m_proxy.port, async, UserAgent());
    bytes = GetBytesViaProxy(url, m_proxy.login, m_proxy.password, timeout_ms, chunk_size);
  } else {
    Open(async, UserAgent());
    bytes = HttpSession::GetBytes(url, timeout_ms, chunk_size);
  }
  return bytes.count();
}

std::optional<std::string> HttpFetcher::GetText(const std::string& url, int timeout_ms, int chunk_size, bool async) {
  if (m_proxy.use) {
    OpenViaProxy(platform::net::AddressText(m_proxy.address), m_proxy.port, async, UserAgent());
    return GetTextViaProxy(url, m_proxy.login, m_proxy.password, timeout_ms, chunk_size);
  }
  Open(async, UserAgent());
  return HttpSession::GetText(url, timeout_ms, chunk_size);
}
