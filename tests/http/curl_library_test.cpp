// libcurl loaded on first use: the system's library gives every function
// the HTTP layer calls, and a library that cannot be loaded, or is not
// libcurl, gives a clear error instead of a crash.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/http/curl_library.h"

namespace {

using platform::http::CurlLibrary;

bool AllFound(const CurlLibrary& curl) {
  return curl.global_init && curl.easy_init && curl.easy_cleanup && curl.easy_setopt && curl.easy_getinfo &&
         curl.easy_strerror && curl.multi_init && curl.multi_cleanup && curl.multi_add_handle &&
         curl.multi_remove_handle && curl.multi_perform && curl.multi_poll && curl.multi_info_read &&
         curl.slist_append && curl.slist_free_all;
}

bool NoneFound(const CurlLibrary& curl) {
  return !curl.global_init && !curl.easy_init && !curl.easy_cleanup && !curl.easy_setopt && !curl.easy_getinfo &&
         !curl.easy_strerror && !curl.multi_init && !curl.multi_cleanup && !curl.multi_add_handle &&
         !curl.multi_remove_handle && !curl.multi_perform && !curl.multi_poll && !curl.multi_info_read &&
         !curl.slist_append && !curl.slist_free_all;
}

bool Mapped(const std::string& fragment) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find(fragment) != std::string::npos;
}

TEST(CurlLibrary, LoadsEveryFunctionTheHttpLayerCalls) {
  std::string error = "stale";
  const CurlLibrary curl = platform::http::LoadCurlLibrary(platform::http::kCurlLibraryName, error);
  EXPECT_TRUE(AllFound(curl)) << error;
  EXPECT_EQ(error, "");
  EXPECT_TRUE(Mapped("libcurl.so.4"));
  // The program's own table is the same library, initialised.
  const CurlLibrary* shared = platform::http::Curl(error);
  ASSERT_NE(shared, nullptr) << error;
  EXPECT_EQ(shared->easy_init, curl.easy_init);
  CURL* easy = shared->easy_init();
  ASSERT_NE(easy, nullptr);
  EXPECT_EQ(shared->easy_setopt(easy, CURLOPT_URL, "http://127.0.0.1:9/"), CURLE_OK);
  shared->easy_cleanup(easy);
}

TEST(CurlLibrary, FailsClearlyWhenTheLibraryIsMissingOrIncomplete) {
  struct Case {
    const char* name;
    const char* expected;  // a part of the error
  };
  const Case cases[] = {
      {"libcurl-absent.so.0", "the HTTP library (libcurl-absent.so.0) could not be loaded"},
      // A real library that is not libcurl: the first missing function is named.
      {"libc.so.6", "the HTTP library has no curl_global_init (libc.so.6)"},
  };
  for (const Case& c : cases) {
    std::string error;
    const CurlLibrary curl = platform::http::LoadCurlLibrary(c.name, error);
    EXPECT_TRUE(NoneFound(curl)) << c.name;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace
