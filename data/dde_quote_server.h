#pragma once
// DdeQuoteServer as the rates task meets it: after the merges of a pass of
// rates messages it tells the DDE clients that the rates changed (PostAdvise
// for every topic and item), once for the pass. The quote export starts the
// server and installs the advise that reaches its clients; until then
// PostAdvise returns 0 at once, as a server that was never started does.
#include <functional>
#include <memory>
#include <mutex>

class DdeQuoteServer {
 public:
  using TopicHandle = const void*;
  using ItemHandle = const void*;
  // The server's advise: non-zero on success; on failure it sets its
  // error number.
  using Advise = std::function<int(TopicHandle topic, ItemHandle item, unsigned& error)>;

  // The program's one server.
  static DdeQuoteServer& Global();

  // Null handles: every topic and item. The advise's result, 0 at once
  // while no server runs; a failure keeps the advise's error number.
  int PostAdvise(TopicHandle topic = nullptr, ItemHandle item = nullptr);
  // Installed when the server starts; null when it stops.
  void SetAdvise(Advise advise);
  unsigned LastError() const;

 private:
  mutable std::mutex m_lock;
  std::shared_ptr<const Advise> m_advise;  // under m_lock; called outside it
  unsigned m_lastError = 0;                 // under m_lock
};
