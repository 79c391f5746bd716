#pragma once
// The form of the download client the program uses: direct, or through the
// user's HTTP proxy with its Basic authorisation, as the proxy settings given
// at construction say. Each download opens a new session.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/heap_array.h"
#include "foundation/http_session.h"

// The proxy settings of the connection as a plain value, filled by whoever
// holds the settings.
struct HttpProxy {
  bool use = false;
  std::uint32_t address = 0;  // IPv4, host byte order
  std::uint16_t port = 0;
  std::string login;
  std::string password;  // never logged
};

class HttpFetcher : public HttpSession {
 public:
  explicit HttpFetcher(HttpProxy proxy = {}, HttpProgress* notify = nullptr);

  // The bytes received into `bytes` (empty when nothing came); returns
  // their count. Failed() tells whether they are the whole file.
  std::size_t GetBytes(const std::string& url, int timeout_ms, int chunk_size, bool async,
                       KHeapArray<unsigned char>& bytes);
  // The body as text; nullopt when nothing came or the body is empty.
  std::optional<std::string> GetText(const std::string& url, int timeout_ms, int chunk_size, bool async);

  const HttpProxy& Proxy() const { return m_proxy; }

 private:
  HttpProxy m_proxy;
};
