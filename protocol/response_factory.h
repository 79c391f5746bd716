#pragma once
// ResponseFactory: turns a decoded payload into the response object of its
// command id. RequestFactory is the server's half: the local dealing server
// reads the terminal's requests with it.
#include <cstdint>
#include <string>

#include "protocol/command.h"

// A new, empty response object for a command id; null for an id that has
// none (2, 5, 13, 14, above 16).
CCommand<>* CreateResponseObject(std::uint32_t commandId);
// The command id is one the server replies or pushes with.
bool IsResponseCommandId(std::uint32_t commandId);

// Reads the command id at the read position and lets the matching response
// read the rest. Returns null (with a log line) for an unknown id, a payload
// too short for its header, or a successful reply (status 0) whose payload
// is short or malformed; such bytes never reach a caller as a valid reply.
// A reply with a non-zero status is returned with its header even when its
// payload is missing, because every caller acts on the status alone then;
// its payload fields are left empty. The caller releases the buffer and owns
// the command.
CCommand<>* ResponseFactory(CIOBuffer* payload);

// What a payload that gave no response object said of itself, so that the
// connection can tell the request it answered.
struct ResponseDamage {
  bool damaged = false;         // no response came of the payload
  bool named = false;           // its header could be read as far as the request id
  std::uint32_t requestId = 0;  // the request id that header names
  std::string why;              // what was wrong with it, for the caller's log line
};
// ResponseFactory, filling `damage` when no command comes of the payload.
// It logs nothing itself: a server that sends such frames by the thousand
// is logged by the caller, which keeps those lines to a few (LogThrottle).
CCommand<>* ResponseFactory(CIOBuffer* payload, ResponseDamage& damage);

// A new, empty request object for a command id; null for ids the terminal
// never sends (0, 10, 16 and the unused ones).
CCommand<>* CreateRequestObject(std::uint32_t commandId);

// Reads a request as ResponseFactory reads a reply; null (with a log line)
// for an unknown id or any payload that does not read whole.
CCommand<>* RequestFactory(CIOBuffer* payload);
