#pragma once
// What the requests of one logon tell each other's look after a lost
// answer: which of them are still of unknown outcome (awaited, or their
// answer lost) and which trades an answer proved to be some request's. A
// table row that one of several such requests could have made is none's
// alone, and a trade an answer named is no other's candidate.
//
// Kept per logon (SessionManager::LogonSerial): trade numbers and sums are
// the server's of that logon, and a server reached anew may number its
// trades again from the start. Any thread.
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

namespace trading {

template <class Shape>
class RequestLedger {
 public:
  // A request of `shape` went (or is about to go) in `logon`: its key.
  std::uint64_t Open(std::uint64_t logon, const Shape& shape) {
    std::lock_guard<std::mutex> guard(m_lock);
    const std::uint64_t key = ++m_lastKey;
    Of(logon).open.emplace(key, shape);
    return key;
  }
  // The request's outcome is known (its answer came, or it never went).
  void Resolve(std::uint64_t key) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto& [logon, book] : m_books) book.open.erase(key);
  }
  // An answer proved `trade` the work of one request.
  void Take(std::uint64_t logon, int trade) {
    std::lock_guard<std::mutex> guard(m_lock);
    Of(logon).taken.insert(trade);
  }
  std::set<int> Taken(std::uint64_t logon) {
    std::lock_guard<std::mutex> guard(m_lock);
    return Of(logon).taken;
  }
  // Requests of `logon` other than `key` of the same shape whose outcome
  // is not known.
  int Rivals(std::uint64_t logon, std::uint64_t key, const Shape& shape) {
    std::lock_guard<std::mutex> guard(m_lock);
    int rivals = 0;
    for (const auto& [other, otherShape] : Of(logon).open) rivals += other != key && otherShape == shape ? 1 : 0;
    return rivals;
  }

 private:
  struct Book {
    std::map<std::uint64_t, Shape> open;
    std::set<int> taken;
  };
  // Only the latest logons are kept: what an earlier one left tells nothing
  // any more.
  static constexpr std::size_t kLogonsKept = 8;

  Book& Of(std::uint64_t logon) {
    m_books[logon];
    while (m_books.size() > kLogonsKept) {
      const auto oldest = m_books.begin()->first == logon ? std::next(m_books.begin()) : m_books.begin();
      m_books.erase(oldest);
    }
    return m_books[logon];
  }

  std::mutex m_lock;
  std::uint64_t m_lastKey = 0;
  std::map<std::uint64_t, Book> m_books;
};

}  // namespace trading
