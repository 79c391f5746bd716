/*
 * Plays the server's end of a connection in tests. Bytes from the one accepted socket gather in
 * m_received, and ReadRequest or ReadHead takes a message off its front, leaving the surplus for
 * the next call. These readers loop over ReadMore until a deadline fixed on entry, so Accept has
 * to succeed first. In the other direction, a Make function builds a command, Frame turns it into
 * wire bytes and SendBytes writes them out.
 */
#include "tests/protocol/fake_server.h"

#include <thread>

#include "platform/net/address.h"
#include "platform/net/socket_wait.h"
#include "protocol/command_parts.h"
#include "protocol/request_commands.h"
#include "protocol/response_commands.h"
#include "protocol/response_factory.h"

namespace net = platform::net;
using namespace std::chrono_literals;

namespace prototest {

FakeServer::FakeServer() {
  // The port stays 0 when listening fails, which is the only sign of it a test gets.
  if (m_listener.Listen(net::kLoopback) == 0) m_port = m_listener.Port();
}

bool FakeServer::Accept(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto socket = m_listener.Accept()) {
      m_client = std::move(*socket);
      // Bytes left over from an earlier client would otherwise be read as the start of this one's
      // stream.
      m_received.clear();
      return true;
    }
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

// Appends the result of one successful receive. It tries the socket before looking at the clock,
// so bytes already waiting are taken even after the deadline. False covers both a timeout and any
// status besides Ok and WouldBlock.
bool FakeServer::ReadMore(std::chrono::steady_clock::time_point deadline) {
  char buffer[65536];
  for (;;) {
    const net::IoResult r = m_client.Receive(buffer, sizeof buffer);
    if (r.status == net::IoStatus::Ok) {
      m_received.append(buffer, r.bytes);
      return true;
    }
    if (r.status != net::IoStatus::WouldBlock) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    net::WaitSocket(m_client, false, nullptr, left);
  }
}

std::unique_ptr<CCommand<>> FakeServer::ReadRequest(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    CIOBufferHolder accumulator(new CIOBuffer);
    accumulator->AddData(m_received.data(), static_cast<std::uint32_t>(m_received.size()));
    CIOBufferHolder payload(m_codec.Decode(accumulator.get()));
    // Stores what the codec left, so when two requests arrive in one read, the second is decoded
    // by the next call without touching the socket.
    m_received.assign(reinterpret_cast<const char*>(accumulator->GetBuffer()), accumulator->GetUsed());
    if (payload) return std::unique_ptr<CCommand<>>(RequestFactory(payload.get()));
    if (!ReadMore(deadline)) return nullptr;
  }
}

std::string FakeServer::ReadHead(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::size_t end;
  while ((end = m_received.find("\r\n\r\n")) == std::string::npos)
    if (!ReadMore(deadline)) return {};
  // The 4 covers the terminator itself: for "A\r\n\r\nB", end is 1, the head is 5 bytes and "B"
  // stays buffered.
  std::string head = m_received.substr(0, end + 4);
  m_received.erase(0, end + 4);
  return head;
}

bool FakeServer::WaitClientClose(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (ReadMore(deadline)) {
  }
  // Reading that stopped before the deadline means the connection ended; a receive error counts as
  // a close too.
  return std::chrono::steady_clock::now() < deadline;
}

std::string FakeServer::Frame(const CCommand<>& command) {
  FrameCodec codec;
  CIOBufferHolder frame(codec.Encode(command.Serialize()));
  return std::string(reinterpret_cast<const char*>(frame->GetBuffer()), frame->GetUsed());
}

bool FakeServer::SendBytes(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const net::IoResult r = m_client.Send(bytes.data() + sent, bytes.size() - sent);
    // A send may take only part of the bytes, so the next one resumes at this offset.
    if (r.status == net::IoStatus::Ok) sent += r.bytes;
    else if (r.status == net::IoStatus::WouldBlock) net::WaitSocket(m_client, true, nullptr, 1s);
    else return false;
  }
  return true;
}

std::unique_ptr<CCommand<>> ReadRequestPassingProbes(FakeServer& server, std::chrono::milliseconds timeout) {
  for (;;) {
    std::unique_ptr<CCommand<>> request = server.ReadRequest(timeout);
    const auto* rate = dynamic_cast<const CCommand<ctRequest, cmdGetRate>*>(request.get());
    // A null request fails the cast as well, so a timeout ends the loop. Each skipped probe starts
    // the timeout afresh.
    if (!rate || rate->GetInstrumentId() != 0) return request;
  }
}

std::unique_ptr<CCommand<>> MakeRates(std::uint32_t requestId, std::uint16_t sequence) {
  auto rates = std::make_unique<CCommand<ctResponse, cmdRates>>();
  rates->SetRequestId(requestId);
  ShortTickRecord tick{};
  tick.instrumentId = 1;
  tick.time = 40000.5;
  tick.bidPoints = sequence;
  tick.spreadPoints = 3;
  rates->ShortTicks().push_back(tick);
  return rates;
}

std::unique_ptr<CCommand<>> MakeSysEvent(std::int32_t eventId, std::int32_t refId) {
  auto events = std::make_unique<CCommand<ctResponse, cmdSysEvents>>();
  events->SetRequestId(kSysEventsStreamId);
  SysEventRecord record{};
  record.eventId = eventId;
  record.refId = refId;
  events->Events().push_back(record);
  return events;
}

std::unique_ptr<CCommand<>> MakeQueryResult(std::uint32_t requestId, std::int32_t status, std::uint32_t count,
                                            const std::string& bytes) {
  auto result = std::make_unique<CCommand<ctResponse, cmdTransparent>>();
  result->SetRequestId(requestId);
  result->SetStatus(status);
  result->SetRecords(count, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return result;
}

int FirstBidPoints(const CCommand<>* command) {
  const auto* rates = dynamic_cast<const CCommand<ctResponse, cmdRates>*>(command);
  if (!rates || rates->ShortTicks().empty()) return -1;
  return rates->ShortTicks().front().bidPoints;
}

int FirstEventRef(const CCommand<>* command) {
  const auto* events = dynamic_cast<const CCommand<ctResponse, cmdSysEvents>*>(command);
  // A null command fails the cast and gives -1, which a real refId of -1 would look like too.
  if (!events || events->Events().empty()) return -1;
  return events->Events().front().refId;
}

}  // namespace prototest
