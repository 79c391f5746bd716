#include "protocol/response_factory.h"

#include <memory>
#include <string>

#include "foundation/log.h"
#include "protocol/response_commands.h"
#include "protocol/wire_constants.h"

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

CCommand<>* ResponseFactory(CIOBuffer* payload) {
  if (!payload) return nullptr;
  std::uint32_t commandId = 0;
  if (payload->GetRemaining() < wire::kCommandHeaderSize) {
    Log("ResponseFactory: payload of " + std::to_string(payload->GetRemaining()) +
        " bytes is shorter than a command header; dropped");
    return nullptr;
  }
  payload->GetData(commandId);
  std::unique_ptr<CCommand<>> command(CreateResponseObject(commandId));
  if (!command) {
    Log("ResponseFactory: unknown command id " + std::to_string(commandId) + "; dropped");
    return nullptr;
  }
  if (command->DeSerialize(payload)) return command.release();

  // The header came whole (checked above); only the payload failed.
  const CommandHeader header = command->GetHeader();
  if (header.status == 0) {
    Log("ResponseFactory: " + CommandClassName(ctResponse, static_cast<CommandId>(commandId)) +
        " with a damaged payload; dropped");
    return nullptr;
  }
  command.reset(CreateResponseObject(commandId));
  command->SetHeader(header);
  return command.release();
}
