#pragma once
// A GET of an http:// address straight over a socket, without libcurl: the
// web folders of the dealing centre are plain HTTP, and loading libcurl with
// the libraries it brings (TLS, SSH, LDAP, Kerberos, ...) costs a start-up
// tens of milliseconds and several megabytes of memory that such a download
// does not need. It keeps Get's rules (time-outs, cancel checks, the hook
// and the receiver, the outcomes). Whatever it does not handle itself goes
// to libcurl: https (once the server's name was found: without a network
// the download fails without loading libcurl), a proxy (given, or named by
// the environment), a redirect (before any byte was handed on).
#include <optional>

#include "platform/http/http_get.h"

namespace platform::http {

// The result, or nullopt when libcurl must make this request; then, for an
// https address whose name was looked up here, `resolved` holds the answer
// as libcurl's CURLOPT_RESOLVE takes it ("host:port:address[,address]"), so
// that libcurl does not ask the resolver again.
std::optional<Result> GetPlain(const Request& request, const BodySink& sink, const OpenedHook& opened,
                               std::string* resolved = nullptr);

}  // namespace platform::http
