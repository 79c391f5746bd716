/*
 * Turns a payload into a command object in two steps: the command id picks the class, then the
 * object reads the payload itself. Requests and responses share CreateFor and differ in the switch
 * they pass to it. Ownership stays in a unique_ptr until a command is good to hand out, so each
 * failing path frees it. For responses, ResponseDamage carries what could be learned from a
 * payload that gave no object.
 */
#include "protocol/response_factory.h"

#include <cstring>
#include <memory>
#include <string>

#include "foundation/log.h"
#include "protocol/request_commands.h"
#include "protocol/response_commands.h"
#include "protocol/wire_constants.h"

// The caller owns the object. An id added here is at once known to IsResponseCommandId and
// ResponseFactory as well.
CCommand<>* CreateResponseObject(std::uint32_t commandId) {
  switch (commandId) {
    case cmdPushedValue: return new CCommand<ctResponse, cmdPushedValue>;
    case cmdRates: return new CCommand<ctResponse, cmdRates>;
    case cmdLogon: return new CCommand<ctResponse, cmdLogon>;
    case cmdInstruments: return new CCommand<ctResponse, cmdInstruments>;
    case cmdGetUserProfile: return new CCommand<ctResponse, cmdGetUserProfile>;
    case cmdSetUserProfile: return new CCommand<ctResponse, cmdSetUserProfile>;
    case cmdTransparent: return new CCommand<ctResponse, cmdTransparent>;
    case cmdChart: return new CCommand<ctResponse, cmdChart>;
    case cmdSysEvents: return new CCommand<ctResponse, cmdSysEvents>;
    case cmdOrder: return new CCommand<ctResponse, cmdOrder>;
    case cmdQuote: return new CCommand<ctResponse, cmdQuote>;
    case cmdGetRate: return new CCommand<ctResponse, cmdGetRate>;
    case cmdTransparentBlob: return new CCommand<ctResponse, cmdTransparentBlob>;
    default: return nullptr;
  }
}

bool IsResponseCommandId(std::uint32_t commandId) {
  // Builds and frees an object just to ask the switch above, so there is no second list of ids to
  // keep in step.
  const std::unique_ptr<CCommand<>> probe(CreateResponseObject(commandId));
  return probe != nullptr;
}

CCommand<>* CreateRequestObject(std::uint32_t commandId) {
  switch (commandId) {
    case cmdRates: return new CCommand<ctRequest, cmdRates>;
    case cmdLogon: return new CCommand<ctRequest, cmdLogon>;
    case cmdInstruments: return new CCommand<ctRequest, cmdInstruments>;
    case cmdGetUserProfile: return new CCommand<ctRequest, cmdGetUserProfile>;
    case cmdSetUserProfile: return new CCommand<ctRequest, cmdSetUserProfile>;
    case cmdTransparent: return new CCommand<ctRequest, cmdTransparent>;
    case cmdChart: return new CCommand<ctRequest, cmdChart>;
    case cmdOrder: return new CCommand<ctRequest, cmdOrder>;
    case cmdQuote: return new CCommand<ctRequest, cmdQuote>;
    case cmdGetRate: return new CCommand<ctRequest, cmdGetRate>;
    default: return nullptr;
  }
}

namespace {

// The command id at the read position and a new object for it, or null
// when the header is short or the id unknown: `why` then says so.
std::unique_ptr<CCommand<>> CreateFor(CIOBuffer* payload, CCommand<>* (*create)(std::uint32_t), const char* who,
                                      std::string& why) {
  // A null payload leaves `why` empty, so RequestFactory and the logging ResponseFactory return
  // null without a log line.
  if (!payload) return nullptr;
  // The whole header is required before the id is read, though the id takes only its first four
  // bytes.
  if (payload->GetRemaining() < wire::kCommandHeaderSize) {
    why = std::string(who) + ": payload of " + std::to_string(payload->GetRemaining()) +
          " bytes is shorter than a command header; dropped";
    return nullptr;
  }
  std::uint32_t commandId = 0;
  payload->GetData(commandId);
  std::unique_ptr<CCommand<>> command(create(commandId));
  if (!command) why = std::string(who) + ": unknown command id " + std::to_string(commandId) + "; dropped";
  return command;
}

}  // namespace

CCommand<>* RequestFactory(CIOBuffer* payload) {
  std::string why;
  std::unique_ptr<CCommand<>> command = CreateFor(payload, CreateRequestObject, "RequestFactory", why);
  if (!why.empty()) Log(why);
  // One return serves two cases: release gives null when no command was made, and hands over the
  // object when it read whole.
  if (!command || command->DeSerialize(payload)) return command.release();
  Log("RequestFactory: " + CommandClassName(ctRequest, command->GetCommandId()) + " with a damaged payload; dropped");
  return nullptr;
}

CCommand<>* ResponseFactory(CIOBuffer* payload) {
  ResponseDamage damage;
  CCommand<>* command = ResponseFactory(payload, damage);
  if (!damage.why.empty()) Log(damage.why);
  return command;
}

CCommand<>* ResponseFactory(CIOBuffer* payload, ResponseDamage& damage) {
  damage = {};
  // Damage is assumed from the start and cleared only on the two paths that return a command, so
  // an early return needs no extra marking.
  damage.damaged = true;
  // The request id follows the command id; it can be read whenever the
  // header came whole, also when the command id is unknown.
  if (payload && payload->GetRemaining() >= wire::kCommandHeaderSize) {
    std::uint32_t requestId = 0;
    // Copies bytes 4 to 7 of the header without moving the read position. This has to happen
    // before CreateFor, which reads the command id from that same position.
    std::memcpy(&requestId, payload->GetReadPointer() + 4, 4);
    damage.named = true;
    damage.requestId = requestId;
  }
  std::unique_ptr<CCommand<>> command = CreateFor(payload, CreateResponseObject, "ResponseFactory", damage.why);
  // `named` and `requestId` stay filled here if the header was whole, so even an unknown command
  // id can be matched to its request.
  if (!command) return nullptr;
  const std::uint32_t commandId = command->GetCommandId();
  if (command->ReadWhole(payload)) {
    damage = {};
    return command.release();
  }

  // The header came whole (checked above); only the payload failed.
  const CommandHeader header = command->GetHeader();
  // With status 0 the caller would rely on the payload, so the reply is dropped. With status 5,
  // say, and the same broken payload, it goes on below and is returned.
  if (header.status == 0) {
    damage.why = command->FailureText(false) + "; ResponseFactory: " +
                 CommandClassName(ctResponse, static_cast<CommandId>(commandId)) + " with a damaged payload; dropped";
    return nullptr;
  }
  damage = {};
  // A fresh object replaces the one that failed, so no half-read fields reach the caller. The
  // header was copied out beforehand because reset destroys the object it came from.
  command.reset(CreateResponseObject(commandId));
  command->SetHeader(header);
  return command.release();
}
