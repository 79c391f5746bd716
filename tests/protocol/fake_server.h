#pragma once
// A scripted trading server for the connection tests: it accepts one client
// on a loopback port and lets the test read the client's requests and send
// replies, pushes, raw bytes or a close, each exactly when the test says.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/tcp_socket.h"
#include "protocol/command.h"
#include "protocol/frame_codec.h"
#include "protocol/io_buffer.h"

namespace prototest {

class FakeServer {
 public:
  FakeServer();  // listening on 127.0.0.1, an ephemeral port
  std::uint16_t Port() const { return m_port; }

  // Waits for the client's connection.
  bool Accept(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // The client's next request, or null when none came in time (or the
  // client closed).
  std::unique_ptr<CCommand<>> ReadRequest(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Raw bytes up to and including the first blank line (a proxy request).
  std::string ReadHead(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // True when the client closed its side within the time.
  bool WaitClientClose(std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // The command framed as the server sends it.
  static std::string Frame(const CCommand<>& command);
  bool Send(const CCommand<>& command) { return SendBytes(Frame(command)); }
  bool SendBytes(const std::string& bytes);
  // Closes the client's descriptor. Only once no other thread uses this
  // server: a descriptor closed under a send on another thread may already
  // be another socket's.
  void CloseClient() { m_client.Close(); }
  // Ends the server's sending side and keeps the descriptor: a send under
  // way on another thread fails (within its one-second wait) and that thread
  // can be joined before CloseClient.
  void StopSending() { m_client.ShutdownSend(); }
  void CloseListener() { m_listener.Close(); }

 private:
  bool ReadMore(std::chrono::steady_clock::time_point deadline);

  platform::net::Listener m_listener;
  platform::net::TcpSocket m_client;
  std::uint16_t m_port = 0;
  std::string m_received;  // bytes not yet consumed
  FrameCodec m_codec;
};

// The client's next request other than the rate of instrument 0 that a
// connection asks for when a frame stalls; null as ReadRequest.
std::unique_ptr<CCommand<>> ReadRequestPassingProbes(FakeServer& server,
                                                     std::chrono::milliseconds timeout = std::chrono::seconds(5));

// A rates message whose one short tick carries `sequence` as its bid points
// (instrument 1), on the given request id.
std::unique_ptr<CCommand<>> MakeRates(std::uint32_t requestId, std::uint16_t sequence);
// A system-event message of one event of the given kind.
std::unique_ptr<CCommand<>> MakeSysEvent(std::int32_t eventId, std::int32_t refId);
// A query result (cmdTransparent) with `count` records of the given bytes.
std::unique_ptr<CCommand<>> MakeQueryResult(std::uint32_t requestId, std::int32_t status, std::uint32_t count,
                                            const std::string& bytes);
// The bid points of the first tick of a rates message; -1 for anything else.
int FirstBidPoints(const CCommand<>* command);
// The reference id of the first event of a system-event message; -1 for
// anything else.
int FirstEventRef(const CCommand<>* command);

}  // namespace prototest
