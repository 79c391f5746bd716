#pragma once
// Record bytes built by hand, field by field, as the trading server sends
// them: an encoder of its own, independent of the record writers, so that a
// test of a reader does not only check the writer against itself.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "protocol/response_commands.h"

namespace datatest {

class WireBytes {
 public:
  WireBytes& I32(std::int32_t v) { return Raw(&v, 4); }
  WireBytes& U32(std::uint32_t v) { return Raw(&v, 4); }
  WireBytes& F64(double v) { return Raw(&v, 8); }
  // Bytes as they stand (windows-1251 for texts) and the NUL.
  WireBytes& Text(std::string_view cp1251) {
    m_bytes.append(cp1251);
    m_bytes.push_back('\0');
    return *this;
  }
  WireBytes& Raw(const void* p, std::size_t n) {
    m_bytes.append(static_cast<const char*>(p), n);
    return *this;
  }
  WireBytes& Append(const WireBytes& other) {
    m_bytes += other.m_bytes;
    return *this;
  }
  const std::string& str() const { return m_bytes; }
  std::size_t size() const { return m_bytes.size(); }
  WireBytes Prefix(std::size_t n) const {
    WireBytes w;
    w.m_bytes = m_bytes.substr(0, n);
    return w;
  }

 private:
  std::string m_bytes;
};

// A numbered-query result of `count` records made of `bytes`.
inline std::unique_ptr<CCommand<ctResponse, cmdTransparent>> QueryReply(std::uint32_t count, const WireBytes& bytes,
                                                                       std::int32_t status = 0) {
  auto reply = std::make_unique<CCommand<ctResponse, cmdTransparent>>();
  reply->SetStatus(status);
  reply->SetRecords(count, bytes.size() ? bytes.str().data() : nullptr, static_cast<std::uint32_t>(bytes.size()));
  return reply;
}

}  // namespace datatest
