/*
 * Hands rate-change notices to a replaceable callback, whose shared pointer is copied under the
 * lock so that SetAdvise can swap it during a call without destroying the running one.
 */
#include "data/dde_quote_server.h"

DdeQuoteServer& DdeQuoteServer::Global() {
  static DdeQuoteServer server;
  return server;
}

int DdeQuoteServer::PostAdvise(TopicHandle topic, ItemHandle item) {
  std::shared_ptr<const Advise> advise;
  {
    std::lock_guard lock(m_lock);
    advise = m_advise;
  }
  if (!advise || !*advise) return 0;
  unsigned error = 0;
  // Outside the lock: the clients are served on their own thread.
  const int result = (*advise)(topic, item, error);
  // Success does not clear m_lastError, so it keeps the last failure's number.
  if (result == 0) {
    std::lock_guard lock(m_lock);
    m_lastError = error;
  }
  return result;
}

void DdeQuoteServer::SetAdvise(Advise advise) {
  std::lock_guard lock(m_lock);
  m_advise = advise ? std::make_shared<const Advise>(std::move(advise)) : nullptr;
}

unsigned DdeQuoteServer::LastError() const {
  std::lock_guard lock(m_lock);
  return m_lastError;
}
