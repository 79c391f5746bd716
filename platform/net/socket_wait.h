#pragma once
// Waiting for a socket, in place of the network events a connection thread
// waits on: one call waits for data (or the peer's close), for room to send
// when there is something to send, for a failure, or for the thread's
// wake-up, whichever comes first.
#include <chrono>

#include "platform/net/tcp_socket.h"
#include "platform/net/wake_up.h"

namespace platform::net {

enum SocketEvent : unsigned {
  kReadable = 1,  // bytes to read, or the peer closed (Receive tells which)
  kWritable = 2,  // room to send; for a connecting socket: the connect ended
  kFailed = 4,    // the socket reported an error (ConnectError / Send tell it)
  kWoken = 8,     // the wake-up was signalled (it is not drained here)
};

// Returns the events seen, 0 when the time ran out. `want_write` adds
// kWritable to what is waited for; `wake` may be null.
unsigned WaitSocket(const TcpSocket& socket, bool want_write, const WakeUp* wake,
                    std::chrono::milliseconds timeout);

// Waits only for the wake-up (or the time): true when it was signalled.
bool WaitWakeUp(const WakeUp& wake, std::chrono::milliseconds timeout);

}  // namespace platform::net
