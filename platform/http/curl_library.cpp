/*
 * Resolves libcurl's functions with dlopen and dlsym into a table of typed pointers.
 * LoadCurlLibrary fills a table through Find and hands back an empty one if any symbol is missing.
 * Curl does this once per process, runs libcurl's global initialisation and keeps either the
 * finished table or the reason it failed. A null global_init is the mark of an unusable table
 * throughout.
 */
#include "platform/http/curl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace platform::http {
namespace {

template <typename Function>
bool Find(void* library, const char* symbol, Function& function, std::string& error) {
  // Only the first missing symbol is written to `error`; later misses still return false but leave
  // that text as it is.
  function = reinterpret_cast<Function>(::dlsym(library, symbol));
  if (function) return true;
  if (error.empty()) error = std::string("the HTTP library has no ") + symbol;
  return false;
}

}  // namespace

CurlLibrary LoadCurlLibrary(const char* name, std::string& error) {
  error.clear();
  void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = ::dlerror();
    error = std::string("the HTTP library (") + name + ") could not be loaded" + (why ? std::string(": ") + why : "");
    return {};
  }
  CurlLibrary curl;
  // `&=` does not short-circuit as && would, so the remaining lookups run even after a miss.
  bool ok = Find(library, "curl_global_init", curl.global_init, error);
  ok &= Find(library, "curl_easy_init", curl.easy_init, error);
  ok &= Find(library, "curl_easy_cleanup", curl.easy_cleanup, error);
  ok &= Find(library, "curl_easy_setopt", curl.easy_setopt, error);
  ok &= Find(library, "curl_easy_getinfo", curl.easy_getinfo, error);
  ok &= Find(library, "curl_easy_strerror", curl.easy_strerror, error);
  ok &= Find(library, "curl_multi_init", curl.multi_init, error);
  ok &= Find(library, "curl_multi_cleanup", curl.multi_cleanup, error);
  ok &= Find(library, "curl_multi_add_handle", curl.multi_add_handle, error);
  ok &= Find(library, "curl_multi_remove_handle", curl.multi_remove_handle, error);
  ok &= Find(library, "curl_multi_perform", curl.multi_perform, error);
  ok &= Find(library, "curl_multi_poll", curl.multi_poll, error);
  ok &= Find(library, "curl_multi_info_read", curl.multi_info_read, error);
  ok &= Find(library, "curl_slist_append", curl.slist_append, error);
  ok &= Find(library, "curl_slist_free_all", curl.slist_free_all, error);
  if (!ok) {
    // A library without one of them is not one this program can use; it
    // stays mapped (unloading a library that may have started threads or
    // registered handlers is not safe).
    error += std::string(" (") + name + ")";
    return {};
  }
  return curl;
}

// A failure is as lasting as a success: call_once does not run again after a normal return, so
// later calls get the stored reason without another attempt. On success `error` is left untouched.
const CurlLibrary* Curl(std::string& error) {
  static std::once_flag once;
  static CurlLibrary curl;
  static std::string failure;
  std::call_once(once, [] {
    CurlLibrary loaded = LoadCurlLibrary(kCurlLibraryName, failure);
    if (!loaded.global_init) return;
    if (loaded.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      failure = "the HTTP library could not be initialised";
      return;
    }
    // Stored only after global initialisation succeeded, so the null test below covers both kinds
    // of failure.
    curl = loaded;
  });
  if (!curl.global_init) {
    error = failure;
    return nullptr;
  }
  return &curl;
}

}  // namespace platform::http
