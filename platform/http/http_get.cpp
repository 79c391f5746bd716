/*
 * Fetches a URL on the calling thread, handing the body piece by piece to the caller's sink. Get
 * first offers the request to GetPlain and turns to libcurl only when that gives no result. Run
 * then drives a multi handle holding one easy handle, while OnHeader and OnBody record progress in
 * the shared Transfer. Run reads that record to work out its deadlines, and Get combines it with
 * libcurl's code to choose the outcome.
 */
#include "platform/http/http_get.h"

#include <algorithm>
#include <exception>

#include "platform/http/curl_library.h"
#include "platform/http/plain_http.h"
#include "platform/ui/server_waits.h"

namespace platform::http {
namespace {

using Clock = std::chrono::steady_clock;

// Owners of the libcurl objects of one transfer.
struct Handles {
  // Must stay the first member: the initialisers of easy and multi call through it, and members
  // are initialised in the order they are declared.
  const CurlLibrary& curl;
  CURL* easy = curl.easy_init();
  CURLM* multi = curl.multi_init();
  curl_slist* headers = nullptr;
  curl_slist* proxy_headers = nullptr;
  curl_slist* resolved = nullptr;
  explicit Handles(const CurlLibrary& library) : curl(library) {}
  // The easy handle leaves the multi handle before either is cleaned up, as libcurl requires. The
  // lists go last because libcurl keeps pointers to them rather than copies; freeing a null list
  // does nothing.
  ~Handles() {
    if (multi && easy) curl.multi_remove_handle(multi, easy);
    if (easy) curl.easy_cleanup(easy);
    if (multi) curl.multi_cleanup(multi);
    curl.slist_free_all(headers);
    curl.slist_free_all(proxy_headers);
    curl.slist_free_all(resolved);
  }
};

// A failed append returns null and leaves the old list intact, so `list` is replaced only on
// success; otherwise its head would be lost and never freed.
bool Append(const CurlLibrary& curl, curl_slist*& list, const std::string& line) {
  curl_slist* grown = curl.slist_append(list, line.c_str());
  if (!grown) return false;
  list = grown;
  return true;
}

// Other 3xx codes, such as 304, count as a final reply.
bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// State shared with the libcurl callbacks.
struct Transfer {
  const CurlLibrary* curl = nullptr;
  CURL* easy = nullptr;
  const BodySink* sink = nullptr;
  const OpenedHook* opened = nullptr;
  bool replied = false;  // the final reply's header (or body) has begun
  bool opened_called = false;
  // Set when the stop came from this side: the sink refused, a callback caught an exception, or
  // the request was cancelled. Get needs it to tell these from a network failure.
  bool aborted = false;
  bool cancelled = false;  // by the request's cancel check
  bool too_long = false;   // more than the request's bound was read
  // Stays empty when the sink merely returned false, which Get words differently from an
  // exception.
  std::string sink_error;
  std::uint64_t bytes = 0;
  std::uint64_t read = 0;  // header lines (interim replies and trailers too) and body
  std::uint64_t max_read = 0;
  // The last body bytes (or the final header): header lines that keep
  // coming after it (trailers) do not hold the transfer open.
  Clock::time_point last_activity;

  // False once more than the bound was read.
  bool Count(std::size_t n) {
    // The bound itself is still allowed: with max_read 100 and 90 read, 10 more bytes pass, and
    // the next one sets too_long.
    read += n;
    too_long = read > max_read;
    return !too_long;
  }
  void MarkReplied() {
    replied = true;
    last_activity = Clock::now();
    if (opened_called || !opened || !*opened) return;
    // Set before the hook runs, so that the hook is called at most once even if it throws.
    opened_called = true;
    long status = 0;
    curl->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    (*opened)(status);
  }
};

// libcurl calls this once per complete header line. For a 302 that leads to a 200, the blank line
// ending the first header is passed over and the one ending the second marks the reply as begun.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Returning less than n makes libcurl end the transfer with a write error; Get recognises the
  // cause by too_long.
  if (!t->Count(n)) return 0;
  const bool blank = (n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n');
  if (!blank) return n;
  // The end of one reply's header: interim (1xx) and followed redirects are
  // not the reply the caller waits for.
  long status = 0;
  t->curl->easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 200 && !IsRedirect(status)) {
    try {
      t->MarkReplied();
    } catch (const std::exception& e) {
      t->aborted = true;
      t->sink_error = e.what();
      return 0;
    }
  }
  return n;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (!t->Count(n)) return 0;
  t->last_activity = Clock::now();
  try {
    // Covers a body whose header was not taken as final, such as a redirect status that libcurl
    // does not follow. The opened hook thus still runs before the sink sees its first bytes.
    if (!t->replied) t->MarkReplied();
    if (!(*t->sink)(std::string_view(data, n))) {
      t->aborted = true;
      return 0;  // anything but n makes libcurl stop with a write error
    }
  } catch (const std::exception& e) {
    t->aborted = true;
    t->sink_error = e.what();
    return 0;
  } catch (...) {
    t->aborted = true;
    t->sink_error = "unknown exception";
    return 0;
  }
  // Counted only once the sink has accepted the piece, so a refused piece is in `read` but not in
  // `bytes`.
  t->bytes += n;
  return n;
}

void SetOptions(CURL* easy, const Request& request, Transfer& transfer, Handles& handles, char* error_buffer) {
  const auto setopt = handles.curl.easy_setopt;
  setopt(easy, CURLOPT_URL, request.url.c_str());
  // Keeps libcurl from using signals for its time-outs, which would be unsuitable in a program
  // with several threads.
  setopt(easy, CURLOPT_NOSIGNAL, 1L);
  setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
  setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  setopt(easy, CURLOPT_MAXREDIRS, 10L);
  if (!request.user_agent.empty()) setopt(easy, CURLOPT_USERAGENT, request.user_agent.c_str());
  setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  setopt(easy, CURLOPT_HEADERDATA, &transfer);
  setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  setopt(easy, CURLOPT_WRITEDATA, &transfer);
  // Proxy headers go to the proxy only, and the reply of a tunnel's CONNECT
  // is not the server's reply.
  setopt(easy, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (handles.headers) setopt(easy, CURLOPT_HTTPHEADER, handles.headers);
  if (handles.proxy_headers) setopt(easy, CURLOPT_PROXYHEADER, handles.proxy_headers);
  // The name was looked up already (plain_http.h): not asked again.
  if (handles.resolved) setopt(easy, CURLOPT_RESOLVE, handles.resolved);
  if (request.proxy) {
    const std::string proxy = "http://" + request.proxy->host + ":" + std::to_string(request.proxy->port);
    setopt(easy, CURLOPT_PROXY, proxy.c_str());  // libcurl copies the text
    // The user's proxy serves every address: the environment's exceptions
    // are for the system setting, not for this one.
    setopt(easy, CURLOPT_NOPROXY, "");
  }
}

// Runs the transfer; false when the time-out ended it first.
bool Run(Handles& handles, Transfer& transfer, const Request& request, CURLcode& code) {
  const std::chrono::milliseconds timeout = request.timeout;
  // The longest wait between two looks at the cancel check, in milliseconds. Socket activity ends
  // a wait sooner.
  const long long pollLimit = request.cancelled ? 100 : 1000;
  const Clock::time_point start = Clock::now();
  transfer.last_activity = start;
  for (;;) {
    if (request.cancelled && request.cancelled()) {
      transfer.aborted = true;
      transfer.cancelled = true;
      code = CURLE_ABORTED_BY_CALLBACK;
      return true;
    }
    int running = 0;
    // True here means only that no time-out occurred; the failure itself travels in `code`.
    // Performing before the deadline test also lets data that arrived during the last wait count.
    if (handles.curl.multi_perform(handles.multi, &running) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      return true;
    }
    int queued = 0;
    // The multi handle holds a single transfer, so the first DONE message is the one awaited.
    while (CURLMsg* message = handles.curl.multi_info_read(handles.multi, &queued)) {
      if (message->msg == CURLMSG_DONE) {
        code = message->data.result;
        return true;
      }
    }
    // Before the reply, the time-out counts from the start; once it began,
    // from the last body bytes received; never past the whole exchange's.
    Clock::time_point deadline = (transfer.replied ? transfer.last_activity : start) + timeout;
    // For example, with a time-out of 30 s, a total of 60 s and the last body bytes at 50 s, the
    // deadline is 60 s rather than 80 s. A total of 0 sets no such cap.
    if (request.total_timeout.count() > 0) deadline = std::min(deadline, start + request.total_timeout);
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return false;
    // The cast rounds down, so 0.4 ms left would become a wait of 0 and the loop would spin;
    // adding 1 makes it wait 1 ms.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    handles.curl.multi_poll(handles.multi, nullptr, 0, static_cast<int>(std::min<long long>(left, pollLimit)), nullptr);
  }
}

// Prefers the detailed message libcurl put in the buffer and falls back to the general text for
// the code. A tunnel refused with 407 adds " (proxy answered 407)"; without a CONNECT the status
// is 0 and nothing is added.
std::string ErrorText(const CurlLibrary& curl, CURL* easy, CURLcode code, const char* buffer) {
  std::string text = buffer[0] ? buffer : curl.easy_strerror(code);
  long connect_status = 0;
  if (curl.easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connect_status) == CURLE_OK && connect_status >= 300)
    text += " (proxy answered " + std::to_string(connect_status) + ")";
  return text;
}

}  // namespace

Result Get(const Request& plainRequest, const BodySink& sink, const OpenedHook& opened) {
  platform::ui::NoteServerWait("a download of " + UrlForLog(plainRequest.url));
  std::string resolved;
  const Clock::time_point start = Clock::now();
  // A filled result is final. Otherwise `resolved` may hold an address entry from this attempt,
  // which is passed on to libcurl below.
  if (std::optional<Result> plain = GetPlain(plainRequest, sink, opened, &resolved)) return *plain;
  Result result;
  // What the plain attempt used of the whole exchange's time is gone.
  Request request = plainRequest;
  if (request.total_timeout.count() > 0) {
    const auto used = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    if (used >= request.total_timeout) {
      result.outcome = Outcome::OpenTimedOut;
      result.error = "the exchange took longer than " + std::to_string(request.total_timeout.count()) + " ms";
      return result;
    }
    // Run starts its own clock, so it gets only the remainder: of 10000 ms with 300 used, 9700 are
    // left.
    request.total_timeout -= used;
  }
  const CurlLibrary* curl = Curl(result.error);
  if (!curl) return result;
  Handles handles(*curl);
  if (!handles.easy || !handles.multi) {
    result.error = "the HTTP library could not start a transfer";
    return result;
  }
  for (const auto& line : request.headers)
    if (!Append(*curl, handles.headers, line)) result.error = "out of memory";
  for (const auto& line : request.proxy_headers)
    if (!Append(*curl, handles.proxy_headers, line)) result.error = "out of memory";
  if (!resolved.empty() && !Append(*curl, handles.resolved, resolved)) result.error = "out of memory";
  // A failed append above only records the error; this one test stops before an incomplete set of
  // headers could be sent.
  if (!result.error.empty()) return result;

  Transfer transfer;
  transfer.curl = curl;
  transfer.easy = handles.easy;
  transfer.sink = &sink;
  transfer.opened = &opened;
  transfer.max_read = request.max_read_bytes;
  char error_buffer[CURL_ERROR_SIZE] = {};
  SetOptions(handles.easy, request, transfer, handles, error_buffer);
  if (handles.curl.multi_add_handle(handles.multi, handles.easy) != CURLM_OK) {
    result.error = "the HTTP library could not start a transfer";
    return result;
  }

  CURLcode code = CURLE_OK;
  const bool finished = Run(handles, transfer, request, code);
  // Read whatever the ending, so a transfer that broke off still reports the status it got; it is
  // 0 when no reply came.
  handles.curl.easy_getinfo(handles.easy, CURLINFO_RESPONSE_CODE, &result.status);
  result.bytes = transfer.bytes;
  if (!finished) {
    result.outcome = transfer.replied ? Outcome::ReadTimedOut : Outcome::OpenTimedOut;
    // Tells which limit ran out, measured from before the plain attempt against the caller's full
    // total, since request.total_timeout may have been reduced.
    result.error = request.total_timeout.count() > 0 && Clock::now() >= start + plainRequest.total_timeout
                       ? "the exchange took longer than " + std::to_string(plainRequest.total_timeout.count()) + " ms"
                   : transfer.replied ? "the server stopped sending"
                                      : "no reply";
  } else if (transfer.too_long) {
    result.outcome = transfer.replied ? Outcome::ReadFailed : Outcome::OpenFailed;
    result.error = "the reply is longer than " + std::to_string(request.max_read_bytes) + " bytes";
  } else if (code == CURLE_OK) {
    result.outcome = Outcome::Complete;
  } else if (transfer.aborted) {
    result.outcome = Outcome::Aborted;
    result.error = transfer.cancelled            ? "cancelled"
                   : transfer.sink_error.empty() ? "stopped by the receiver"
                                                 : "receiver failed: " + transfer.sink_error;
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    // No libcurl time-out is set above, but libcurl has a connection time limit of its own that
    // can end here.
    result.outcome = transfer.replied ? Outcome::ReadTimedOut : Outcome::OpenTimedOut;
    result.error = ErrorText(handles.curl, handles.easy, code, error_buffer);
  } else {
    result.outcome = transfer.replied ? Outcome::ReadFailed : Outcome::OpenFailed;
    result.error = ErrorText(handles.curl, handles.easy, code, error_buffer);
  }
  return result;
}

const char* OutcomeText(Outcome outcome) {
  switch (outcome) {
    case Outcome::Complete: return "complete";
    case Outcome::OpenFailed: return "failed: no reply";
    case Outcome::OpenTimedOut: return "failed: timed out waiting for the reply";
    case Outcome::ReadFailed: return "failed: the reply broke off";
    case Outcome::ReadTimedOut: return "failed: timed out waiting for more bytes";
    case Outcome::Aborted: return "failed: stopped by the receiver";
  }
  // Reached only by a value outside the enumerators. With no default case, compilers can warn when
  // a new outcome is not handled.
  return "failed";
}

std::string UrlForLog(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  const auto host_start = scheme + 3;
  const auto host_end = std::min(url.find_first_of("/?#", host_start), url.size());
  // Searching backwards from the end of the host part finds its last '@', so a password that
  // itself contains one is removed whole.
  const auto at = url.rfind('@', host_end == 0 ? 0 : host_end - 1);
  if (at == std::string_view::npos || at < host_start) return std::string(url);
  return std::string(url.substr(0, host_start)) + std::string(url.substr(at + 1));
}

}  // namespace platform::http
