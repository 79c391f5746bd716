#pragma once
// Npp_Table<T>: the typed table of one record type that every reply
// carrying records becomes (the scheduler tasks keep their latest one, the
// synchronous requests hand a new one to their caller in an
// Npp_TableHolder). Records are held by value in a double-ended sequence.
//
// Indexes are 32-bit unsigned: -1 passed as an index is 4294967295. Access
// at or past the end throws Error_OutOfBounds carrying the index; the last
// record of an empty table throws Error_EmptyTable. Both are nested in each
// instantiation and thrown by value.
//
// A table is built from a reply by its response constructor: numbered-query
// results for the stream-form records, the reply of their own kind for the
// others (rates, bars, events, instruments, order and quote results, profile
// values). A reply whose records cannot be read whole throws
// SOCKETSERVER::CException and makes no table; bytes after its last record
// are ignored.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <utility>

#include "data/reply_errors.h"
#include "protocol/command_parts.h"
#include "protocol/owned_ptr.h"

namespace XML_Parser {
class Tag;
class Writer;
}  // namespace XML_Parser

namespace QueryResponse::detail {

template <class T>
concept ReadsOwnReply = requires(const CCommand<>& reply, std::deque<T>& out) { T::readReply(reply, out); };

template <class T>
concept StreamRecord = requires(CIOBuffer& buffer) {
  T(buffer);
  { T::minWireSize() } -> std::convertible_to<std::uint32_t>;
};

template <class T>
concept KeyedByInstrument = requires(const T& record) { record.InstrumentId; };

template <class T>
concept CachedRecord = requires(const T& record, const XML_Parser::Tag& tag, XML_Parser::Writer& writer) {
  T(tag);
  record.writeXml(writer);
};

// The cache file layout of Npp_Table::saveXml and the loop of loadXml, out
// of line so that this header needs no XML headers.
void SaveTableXml(XML_Parser::Writer& writer, std::uint32_t count,
                  const std::function<void(XML_Parser::Writer&, std::uint32_t)>& writeRecord);
bool LoadTableXml(const std::filesystem::path& path, const std::function<void(const XML_Parser::Tag&)>& addRecord);

// The records of a numbered-query result, read one after another from a copy
// of its block. A reply without a block gives no records whatever its count
// says; a count that needs more bytes than the block holds is refused before
// anything is read or allocated. Bytes left after the last record are
// ignored, and a record without fields reads nothing.
template <StreamRecord T>
void ReadQueryResult(const CCommand<>& reply, std::deque<T>& out) {
  const auto* result = dynamic_cast<const QueryResultCommand*>(&reply);
  if (!result) ThrowUnexpectedReply(reply, "numbered-query records");
  if (!result->GetBytes()) return;
  const std::uint32_t count = result->GetRecordCount();
  // A record counts as one byte at least (the server writes one for a record
  // without fields), so the count can never make the table outgrow its
  // block.
  const std::uint64_t least = std::max<std::uint32_t>(T::minWireSize(), 1);
  if (count * least > result->GetByteLength()) ThrowNotEnoughData();
  CIOBufferHolder buffer(result->CreateRecordBuffer());
  if (!buffer) ThrowNotEnoughData();
  for (std::uint32_t i = 0; i < count; ++i) out.emplace_back(*buffer);
}

}  // namespace QueryResponse::detail

template <class T>
class Npp_Table {
 public:
  struct Error_OutOfBounds {
    std::uint32_t index;
  };
  struct Error_EmptyTable {};

  Npp_Table() = default;

  // The response constructor.
  explicit Npp_Table(const CCommand<>& reply) {
    if constexpr (QueryResponse::detail::ReadsOwnReply<T>)
      T::readReply(reply, m_records);
    else
      QueryResponse::detail::ReadQueryResult<T>(reply, m_records);
  }

  // Destroys every record and releases the storage; the table stays usable.
  void clear() { std::deque<T>().swap(m_records); }

  std::uint32_t size() const { return static_cast<std::uint32_t>(m_records.size()); }
  bool empty() const { return m_records.empty(); }

  T& at(std::uint32_t index) {
    if (index >= size()) throw Error_OutOfBounds{index};
    return m_records[index];
  }
  const T& at(std::uint32_t index) const {
    if (index >= size()) throw Error_OutOfBounds{index};
    return m_records[index];
  }
  T& operator[](std::uint32_t index) { return at(index); }
  const T& operator[](std::uint32_t index) const { return at(index); }
  T& front() { return at(0); }
  const T& front() const { return at(0); }
  std::uint32_t lastIndex() const {
    if (empty()) throw Error_EmptyTable{};
    return size() - 1;
  }
  T& back() { return at(lastIndex()); }
  const T& back() const { return at(lastIndex()); }

  void pushBack(const T& record) { m_records.push_back(record); }
  void pushFront(const T& record) { m_records.push_front(record); }
  // A copy of the last record, which leaves the table. On an empty table it
  // throws Error_EmptyTable rather than read nothing.
  T takeBack() {
    T last = back();
    m_records.pop_back();
    return last;
  }
  // Copies of the other table's records, in its order, after these (or, for
  // prependAll, before these). A table may be given itself.
  void appendAll(const Npp_Table& other) {
    if (&other == this) return appendAll(Npp_Table(other));
    m_records.insert(m_records.end(), other.m_records.begin(), other.m_records.end());
  }
  void prependAll(const Npp_Table& other) {
    if (&other == this) return prependAll(Npp_Table(other));
    m_records.insert(m_records.begin(), other.m_records.begin(), other.m_records.end());
  }
  void reverse() { std::reverse(m_records.begin(), m_records.end()); }
  // Drops up to `count` records from the front (or the back).
  void dropFront(std::uint32_t count) {
    m_records.erase(m_records.begin(), m_records.begin() + std::min<std::size_t>(count, m_records.size()));
  }
  void dropBack(std::uint32_t count) {
    m_records.erase(m_records.end() - std::min<std::size_t>(count, m_records.size()), m_records.end());
  }

  // The first record, from the front, of that instrument.
  bool findInstrument(int instrumentId, std::uint32_t& index) const
    requires QueryResponse::detail::KeyedByInstrument<T>
  {
    for (std::uint32_t i = 0; i < size(); ++i) {
      if (m_records[i].InstrumentId == instrumentId) {
        index = i;
        return true;
      }
    }
    return false;
  }
  // Ascending instrument ids by straight insertion: each record moves
  // forward past every record whose id is not less than its own, so records
  // of one id end up in reverse order (the rates table never holds two).
  void sortByInstrument()
    requires QueryResponse::detail::KeyedByInstrument<T>
  {
    for (std::size_t i = 1; i < m_records.size(); ++i)
      for (std::size_t j = i; j-- > 0;) {
        if (m_records[j].InstrumentId < m_records[j + 1].InstrumentId) break;
        std::swap(m_records[j], m_records[j + 1]);
      }
  }

  // The cache file: "TABLE" with records="size", one "RECORD" n="index" per
  // record holding the record's fields. The caller opened the writer and
  // closes it.
  void saveXml(XML_Parser::Writer& writer) const
    requires QueryResponse::detail::CachedRecord<T>
  {
    QueryResponse::detail::SaveTableXml(writer, size(), [this](XML_Parser::Writer& w, std::uint32_t i) {
      m_records[i].writeXml(w);
    });
  }
  // Appends one record per child element of the file's root, in document
  // order (names and the counts in attributes are not looked at). False,
  // and nothing appended, when the file is missing, unreadable or gives no
  // tree.
  bool loadXml(const std::filesystem::path& path)
    requires QueryResponse::detail::CachedRecord<T>
  {
    return QueryResponse::detail::LoadTableXml(path, [this](const XML_Parser::Tag& tag) { m_records.emplace_back(tag); });
  }

  auto begin() const { return m_records.begin(); }
  auto end() const { return m_records.end(); }

 private:
  std::deque<T> m_records;
};

// The holder in which the caller of a synchronous request keeps its table.
template <class T>
class Npp_TableHolder : public OwnedPtr<Npp_Table<T>> {
 public:
  using OwnedPtr<Npp_Table<T>>::OwnedPtr;
  Npp_TableHolder() = default;
  Npp_TableHolder(Npp_TableHolder&&) noexcept = default;
  Npp_TableHolder& operator=(Npp_TableHolder&&) noexcept = default;

  // A table is held and it is not empty: test this before reading a record.
  bool hasRecords() const { return !this->IsNull() && !this->Get()->empty(); }
};
