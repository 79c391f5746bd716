#pragma once
// Steering a running dealer by hand: lines of the data file's language read
// from a file as they come and applied live (Dealer::Steer), so that a walk
// or a script can post a chat line while terminals are connected:
//
//   mkfifo /tmp/steer; corvant-dealer --data FILE --steer /tmp/steer &
//   echo 'chat-message 0 alice "hello"' > /tmp/steer
//
// A FIFO stays open between writers; a regular file or standard input ("-")
// is read to its end.
#include <string>

#include "platform/net/wake_up.h"

namespace dealer {

class Dealer;

// The descriptor to steer from ("-": standard input), or -1 with the reason.
int OpenSteering(const std::string& path, std::string& error);

// Applies each line read from `fd` until the input ends or `stop` is
// signalled; a refused line is logged by the dealer and the next one read.
// Closes `fd` unless it is standard input.
void SteerFrom(Dealer& dealer, int fd, const platform::net::WakeUp& stop);

}  // namespace dealer
