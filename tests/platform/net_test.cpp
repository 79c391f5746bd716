// Sockets on loopback with ephemeral ports: connecting, partial sends,
// the wake-up, and the order of last bytes and close.
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/net/address.h"
#include "platform/net/send_queue.h"
#include "platform/net/socket_wait.h"
#include "platform/net/tcp_socket.h"

namespace net = platform::net;
using namespace std::chrono_literals;

namespace {

// A connected client/server pair on 127.0.0.1.
struct LoopbackPair {
  net::TcpSocket client;
  net::TcpSocket server;
};

LoopbackPair Connect() {
  net::Listener listener;
  EXPECT_EQ(listener.Listen(net::kLoopback), 0);
  LoopbackPair pair;
  EXPECT_EQ(pair.client.Connect(net::kLoopback, listener.Port(), 5s), 0);
  for (int i = 0; i < 500 && !pair.server.IsOpen(); ++i) {
    if (auto accepted = listener.Accept()) {
      pair.server = std::move(*accepted);
    } else {
      std::this_thread::sleep_for(1ms);
    }
  }
  EXPECT_TRUE(pair.server.IsOpen());
  return pair;
}

// Reads until the peer closes or the socket fails; the status that ended it.
net::IoStatus ReadToEnd(net::TcpSocket& socket, std::string& out) {
  char buffer[65536];
  for (;;) {
    const net::IoResult r = socket.Receive(buffer, sizeof buffer);
    if (r.status == net::IoStatus::Ok) out.append(buffer, r.bytes);
    else if (r.status == net::IoStatus::WouldBlock) net::WaitSocket(socket, false, nullptr, 5s);
    else return r.status;
  }
}

std::uint16_t ClosedPort() {
  net::Listener listener;
  EXPECT_EQ(listener.Listen(net::kLoopback), 0);
  return listener.Port();  // closed again when the listener goes
}

}  // namespace

TEST(NetAddress, DottedTextsAndNumbers) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> value;
  } cases[] = {
      {"127.0.0.1", 0x7F000001u}, {"10.20.30.40", 0x0A141E28u}, {"255.255.255.255", 0xFFFFFFFFu},
      {"0.0.0.0", 0u},            {"1.2.3", std::nullopt},      {"256.1.1.1", std::nullopt},
      {"", std::nullopt},         {"host.example", std::nullopt}, {"1.2.3.4 ", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(net::ParseAddress(c.text), c.value) << c.text;
    if (c.value) {
      EXPECT_EQ(net::AddressText(*c.value), c.text);
    }
  }
  EXPECT_EQ(net::ResolveIPv4("192.168.1.2"), 0xC0A80102u);
  EXPECT_EQ(net::ResolveIPv4("localhost"), net::kLoopback);
}

TEST(NetSocket, ConnectToClosedPortFailsFast) {
  const std::uint16_t port = ClosedPort();
  // The blocking form: refused, not a time-out of the ten seconds allowed.
  net::TcpSocket blocking;
  EXPECT_EQ(blocking.Connect(net::kLoopback, port, 10s), ECONNREFUSED);

  // The form a connection thread uses: start, then wait for the outcome.
  net::TcpSocket socket;
  int error = socket.StartConnect(net::kLoopback, port);
  if (error == 0) {
    const unsigned events = net::WaitSocket(socket, true, nullptr, 10s);
    EXPECT_NE(events, 0u) << "the refusal must end the wait";
    error = socket.ConnectError();
  }
  EXPECT_EQ(error, ECONNREFUSED);
}

namespace {

// Sends what the queue holds while the server side reads it all; what the
// server read, once the client's side is shut.
std::string SendAllAndRead(net::SendQueue& queue, LoopbackPair& pair) {
  std::string received;
  std::thread reader([&] { ReadToEnd(pair.server, received); });
  while (queue.HasPending()) {
    net::WaitSocket(pair.client, true, nullptr, 5s);
    if (queue.Flush(pair.client) != net::IoStatus::Ok) break;
  }
  pair.client.ShutdownSend();
  reader.join();
  return received;
}

}  // namespace

TEST(NetSocket, LargeBufferSentInPartsArrivesWhole) {
  LoopbackPair pair = Connect();
  std::string block(8 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131 + i / 7919) & 0xFF);

  net::SendQueue queue;
  queue.Push("head:");
  queue.Push(block);
  queue.Push(":tail");
  // Nobody reads yet: the socket takes only part of the bytes.
  ASSERT_EQ(queue.Flush(pair.client), net::IoStatus::Ok);
  ASSERT_TRUE(queue.HasPending());
  EXPECT_LT(queue.PendingBytes(), block.size() + 10);

  const std::string received = SendAllAndRead(queue, pair);
  ASSERT_EQ(received.size(), block.size() + 10);
  EXPECT_TRUE(received == "head:" + block + ":tail");
}

TEST(NetSocket, QueueTellsWhichBlocksWentOutAndTakesBackOnlyUntouchedOnes) {
  LoopbackPair pair = Connect();
  const std::string large(8 * 1024 * 1024, 'x');
  net::SendQueue queue;
  const std::uint64_t first = queue.Push("first");
  const std::uint64_t begun = queue.Push(large);
  const std::uint64_t waiting = queue.Push("waiting");
  const std::uint64_t withdrawn = queue.Push("withdrawn");
  EXPECT_EQ(queue.Push(""), withdrawn) << "an empty block goes with the one before it";
  EXPECT_FALSE(queue.WentOut(first));
  // Nobody reads: the large block goes out only in part.
  ASSERT_EQ(queue.Flush(pair.client), net::IoStatus::Ok);
  EXPECT_TRUE(queue.WentOut(first));
  EXPECT_FALSE(queue.WentOut(begun));
  EXPECT_FALSE(queue.Withdraw(begun)) << "its rest must follow what went out";
  EXPECT_FALSE(queue.Withdraw(first)) << "gone already";
  EXPECT_TRUE(queue.Withdraw(withdrawn));
  EXPECT_FALSE(queue.WentOut(withdrawn));
  EXPECT_FALSE(queue.WentOut(99)) << "never pushed";

  // The connection ends: what was queued never goes out, the rest stays told.
  queue.Clear();
  EXPECT_FALSE(queue.WentOut(begun));
  EXPECT_FALSE(queue.WentOut(waiting));
  EXPECT_TRUE(queue.Withdraw(waiting)) << "sure never to go out";
  EXPECT_TRUE(queue.WentOut(first));
  const std::uint64_t after = queue.Push("after");
  EXPECT_GT(after, withdrawn);
  const std::string received = SendAllAndRead(queue, pair);
  EXPECT_TRUE(queue.WentOut(after));
  EXPECT_FALSE(queue.WentOut(waiting)) << "numbers below a later block stay unsent";
}

TEST(NetSocket, WakeUpInterruptsWaitSoQueuedBytesGoOutAtOnce) {
  LoopbackPair pair = Connect();
  net::WakeUp wake;
  net::SendQueue queue(&wake);

  // The connection thread: waits as long as it likes, flushes when woken.
  unsigned seen = 0;
  std::thread owner([&] {
    seen = net::WaitSocket(pair.client, queue.HasPending(), &wake, 60s);
    wake.Drain();
    queue.Flush(pair.client);
  });
  std::this_thread::sleep_for(20ms);  // let it start waiting (not needed for correctness)
  queue.Push("order");
  owner.join();
  EXPECT_TRUE(seen & net::kWoken);

  std::string got;
  char buffer[16];
  while (got.size() < 5) {
    ASSERT_NE(net::WaitSocket(pair.server, false, nullptr, 5s), 0u);
    const net::IoResult r = pair.server.Receive(buffer, sizeof buffer);
    if (r.status == net::IoStatus::Ok) got.append(buffer, r.bytes);
  }
  EXPECT_EQ(got, "order");

  // Drained: the next wait is not woken again; a signal given before the
  // wait starts is kept.
  EXPECT_FALSE(net::WaitSocket(pair.client, false, &wake, 0ms) & net::kWoken);
  wake.Signal();
  EXPECT_TRUE(net::WaitSocket(pair.client, false, &wake, 0ms) & net::kWoken);
  EXPECT_TRUE(wake.Drain());
  EXPECT_FALSE(wake.Drain());
}

TEST(NetSocket, PeerCloseIsSeenAfterTheLastBytesAreRead) {
  LoopbackPair pair = Connect();
  const std::string reply(3000, 'r');
  ASSERT_EQ(pair.server.Send(reply.data(), reply.size()).bytes, reply.size());
  pair.server.Close();

  // Bytes and close arrive together; the reader gets every byte first.
  ASSERT_TRUE(net::WaitSocket(pair.client, false, nullptr, 5s) & net::kReadable);
  char buffer[1000];
  std::string got;
  net::IoResult r;
  while ((r = pair.client.Receive(buffer, sizeof buffer)).status == net::IoStatus::Ok) got.append(buffer, r.bytes);
  EXPECT_EQ(got, reply);
  EXPECT_EQ(r.status, net::IoStatus::Closed);
}

TEST(NetSocket, SendingToAGonePeerFailsWithoutKillingTheProcess) {
  LoopbackPair pair = Connect();
  pair.server.Close();
  const std::string bytes(65536, 'x');
  net::IoResult r;
  // The first sends may still be taken; once the reset came back, a send
  // fails with EPIPE or ECONNRESET instead of raising SIGPIPE.
  for (int i = 0; i < 1000; ++i) {
    r = pair.client.Send(bytes.data(), bytes.size());
    if (r.status == net::IoStatus::Failed) break;
    net::WaitSocket(pair.client, true, nullptr, 100ms);
  }
  ASSERT_EQ(r.status, net::IoStatus::Failed);
  EXPECT_TRUE(r.error == EPIPE || r.error == ECONNRESET) << r.error;
}
