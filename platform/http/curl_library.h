#pragma once
// libcurl, loaded when the first transfer needs it rather than when the
// program starts: the library and the two dozen it brings (TLS, SSH, LDAP,
// Kerberos, HTTP/2, ...) would otherwise be mapped and relocated at every
// start-up, also by runs that never fetch anything. Only the functions the
// HTTP layer calls are looked up; the header still comes from the system's
// development package, so their signatures are checked at compile time.
#ifndef CURL_DISABLE_TYPECHECK
#define CURL_DISABLE_TYPECHECK  // calls go through the pointers below
#endif
#include <curl/curl.h>

#include <string>

namespace platform::http {

struct CurlLibrary {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_multi_init) multi_init = nullptr;
  decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&::curl_multi_perform) multi_perform = nullptr;
  decltype(&::curl_multi_poll) multi_poll = nullptr;
  decltype(&::curl_multi_info_read) multi_info_read = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// The shared library's name as the dynamic loader knows it (its soname).
inline constexpr const char* kCurlLibraryName = "libcurl.so.4";

// Loads the named library and looks up every function above. On failure the
// result's pointers are all null and `error` says what was missing; the
// library is never unloaded.
CurlLibrary LoadCurlLibrary(const char* name, std::string& error);

// The program's libcurl: loaded and globally initialised by the first call
// (thread-safe), then the same table for the life of the process. Null
// when it cannot be loaded or initialised, with the reason in `error`.
const CurlLibrary* Curl(std::string& error);

}  // namespace platform::http
