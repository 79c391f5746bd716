// The dealing centre's update folder on loopback for the tests of the
// windows that wait for it: the files come from memory, a missing one as
// the server's 404 page, and the answers to the files named by Hold wait
// on the server's side until Release, so that a test sees what the
// terminal does while a download is under way.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "tests/support/test_support.h"
#include "tools/corvant-dealer/web/web_server.h"

namespace testsupport {

class HeldWeb {
 public:
  HeldWeb() {
    server.SetBodyHook([this](const dealer::WebRequest& request) { return Answer(request); });
  }
  ~HeldWeb() {
    Release();
    server.Stop();
  }
  HeldWeb(const HeldWeb&) = delete;
  HeldWeb& operator=(const HeldWeb&) = delete;

  bool Start() { return server.Start(); }
  // "http://127.0.0.1:P/": the base of the update folder "update/".
  std::string Base() const { return server.Url("/"); }

  void Put(const std::string& name, const std::string& text) {
    std::lock_guard guard(m_lock);
    m_files[name] = text;
  }
  void Hold(const std::string& name) {
    std::lock_guard guard(m_lock);
    m_hold.insert(name);
  }
  // Every answer held goes, and none is held from now on.
  void Release() {
    {
      std::lock_guard guard(m_lock);
      m_released = true;
    }
    m_changed.notify_all();
  }
  // Answers held now.
  int Held() const {
    std::lock_guard guard(m_lock);
    return m_held;
  }
  int Asked(const std::string& name) const {
    std::lock_guard guard(m_lock);
    const auto found = m_asked.find(name);
    return found == m_asked.end() ? 0 : found->second;
  }

  dealer::WebServer server;

 private:
  std::optional<std::string> Answer(const dealer::WebRequest& request) {
    static const std::string kFolder = "/update/";
    if (request.path.rfind(kFolder, 0) != 0) return std::nullopt;
    const std::string name = request.path.substr(kFolder.size());
    std::unique_lock guard(m_lock);
    ++m_asked[name];
    if (m_hold.count(name) && !m_released) {
      ++m_held;
      m_changed.wait(guard, [this] { return m_released; });
      --m_held;
    }
    const auto file = m_files.find(name);
    if (file == m_files.end()) return std::nullopt;
    return file->second;
  }

  // A proxy named by the machine's environment must not come between the
  // terminal and this server.
  ScopedEnv m_noProxy{"no_proxy", "127.0.0.1,localhost"};
  ScopedEnv m_noProxyUpper{"NO_PROXY", "127.0.0.1,localhost"};
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::map<std::string, std::string> m_files;
  std::set<std::string> m_hold;
  std::map<std::string, int> m_asked;
  int m_held = 0;
  bool m_released = false;
};

}  // namespace testsupport
