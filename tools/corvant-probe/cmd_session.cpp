// corvant-probe logon | query | rates: the program's own session manager
// against a trading server (the local dealing server, or any other), and
// what comes back.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <cstring>
#include <type_traits>

#include "platform/net/address.h"
#include "platform/text/text.h"
#include "protocol/compact_coders.h"
#include "protocol/proxy_settings.h"
#include "protocol/request_commands.h"
#include "protocol/response_commands.h"
#include "protocol/session_manager.h"
#include "protocol/session_timeouts.h"
#include "data/query_table.h"
#include "data/record_kinds.h"
#include "foundation/socket_exception.h"
#include "tools/corvant-probe/probe.h"
#include "tools/corvant-probe/probe_session.h"

namespace {

using probe::kSessionOptions;
using probe::LogOn;

// A stray word is refused before any connection is made. Disconnect runs whether or not the logon
// worked, so the shared session manager is not left connected; the exit code is 0 for a logon and
// 1 for a failure.
int LogonCommand(const probe::Args& args) {
  if (!probe::Positional(args, kSessionOptions).empty()) return probe::Usage("logon");
  const bool ok = LogOn(args);
  SessionManager::Global().Disconnect();
  return ok ? 0 : 1;
}

// The reply as the typed table the program makes of it: none unless the
// status is 0; one dump line per record.
int PrintTypedTable(std::uint32_t number, const CCommand<>& reply) {
  // The table lookup comes before the status test, so a query without a record kind is reported as
  // such even when its status is not 0. Both of these cases return 0; only a reply that cannot be
  // read as its record returns 1.
  const Npp_QueryInfo* info = FindNumberedQuery(number);
  const Npp_RecordKind* kind = info && info->replyRecord ? FindRecordKind(info->replyRecord) : nullptr;
  if (!kind) {
    std::printf("table: (the program keeps no table of query %u)\n", number);
    return 0;
  }
  if (reply.GetStatus() != 0) {
    // The number comes from the session manager, not from the reply, so QueryCommand has to store
    // the reply's status there before it calls this.
    std::printf("table: none (last status %d)\n", SessionManager::Global().GetLastStatus());
    return 0;
  }
  try {
    // All the lines are made before the heading is printed, so a reply that throws halfway leaves
    // only the "unreadable" line and no partial table.
    const auto lines = kind->dumpReply(reply);
    std::printf("table: %s, %zu rows\n", kind->name, lines.size());
    for (const auto& line : lines) std::printf("  %s\n", line.c_str());
  } catch (const SOCKETSERVER::CException& e) {
    std::printf("table: unreadable (%s: %s)\n", e.GetWhere().c_str(), e.GetMessage().c_str());
    return 1;
  }
  return 0;
}

int QueryCommand(const probe::Args& args) {
  const probe::Args words = probe::Positional(args, kSessionOptions);
  const auto number = words.empty() ? std::nullopt : platform::text::ParseInt(words[0]);
  // The range is tested on the wide value, before the cast to 32 bits below. 4294967295 passes;
  // 4294967296 is refused here, where the cast would have turned it into query 0.
  if (!number || *number < 0 || *number > 0xFFFFFFFFll) return probe::Usage("query");
  const long long wait = probe::IntOption(args, "--wait", session_timeouts::kAccountQuery);
  if (!LogOn(args)) {
    SessionManager::Global().Disconnect();
    return 1;
  }
  CCommand<ctRequest, cmdTransparent> query;
  query.SetQueryNumber(static_cast<std::uint32_t>(*number));
  // Word 0 is the query number, so the parameters start at 1 and go out as text in the order
  // given.
  for (std::size_t i = 1; i < words.size(); ++i) query.AddParam(words[i]);
  std::printf("query: %lld (%s connection)\n", *number,
              SessionManager::IsTradingCommand(&query) ? "trading" : "data");
  // The caller owns the reply, and it is read after Disconnect below. A null reply ends the
  // command with exit code 1.
  std::unique_ptr<CCommand<>> reply(SessionManager::Global().Request(&query, static_cast<int>(wait), false));
  SessionManager::Global().Disconnect();
  if (!reply) {
    std::printf("reply: none\n");
    return 1;
  }
  // PrintTypedTable prints the manager's last status when the reply has failed, so the status of
  // this reply is put there first.
  SessionManager::Global().SetLastStatus(reply->GetStatus());
  std::printf("status: %d\n", reply->GetStatus());
  // A reply of another class has no counts to show; these lines are then left out and the typed
  // table is still tried.
  if (const auto* result = dynamic_cast<const QueryResultCommand*>(reply.get()))
    std::printf("records: %u\nbytes: %u\n", result->GetRecordCount(), result->GetByteLength());
  return PrintTypedTable(static_cast<std::uint32_t>(*number), *reply);
}

// Instrument id -> record, from the server's instrument list.
std::map<int, InstrumentRecord> FetchInstruments() {
  // The map stays empty when there is no reply, when the reply is of another type or when its
  // status is not 0, and the caller cannot tell these cases apart. If an id comes twice, the later
  // record replaces the earlier one.
  std::map<int, InstrumentRecord> instruments;
  CCommand<ctRequest, cmdInstruments> request;
  std::unique_ptr<CCommand<>> reply(SessionManager::Global().Request(&request, session_timeouts::kLogin, false));
  const auto* list = dynamic_cast<const CCommand<ctResponse, cmdInstruments>*>(reply.get());
  if (!list || list->GetStatus() != 0) return instruments;
  for (const InstrumentWireRecord& wire : list->Instruments()) {
    InstrumentRecord record;
    record.id = wire.instrumentId;
    // The name is a fixed-size field that may be filled to its last byte without a closing zero,
    // so strnlen keeps the read inside the field.
    record.name = platform::text::FromCp1251(std::string_view(wire.name, strnlen(wire.name, sizeof wire.name)));
    record.pips = wire.pips;
    instruments[record.id] = record;
  }
  return instruments;
}

// One generic lambda serves both tick layouts. Within a message the short ticks are printed before
// the long ones, and the caller's counter runs on from one message to the next.
void PrintTicks(const CCommand<ctResponse, cmdRates>& rates, const std::map<int, InstrumentRecord>& instruments,
                std::size_t& ticks) {
  const auto print = [&](const auto& tick) {
    // Counting comes before the checks, so the final total includes ticks whose instrument is
    // unknown or whose rate could not be read.
    ++ticks;
    const auto it = instruments.find(tick.instrumentId);
    // The logarithm below needs a pip size above 0. Written as a negation, the test also catches
    // NaN; such an instrument gets the same line as one that is missing from the list.
    if (it == instruments.end() || !(it->second.pips > 0)) {
      std::printf("rate: instrument %d (not in the instrument list)\n", tick.instrumentId);
      return;
    }
    TickCoder coder(it->second);
    bool read;
    // The choice is made at compile time, because each read method is called with its own record
    // type and the branch not taken is not compiled for the other.
    if constexpr (std::is_same_v<std::decay_t<decltype(tick)>, ShortTickRecord>)
      read = coder.ReadShort(tick);
    else
      read = coder.ReadLong(tick);
    if (!read) return;
    // The pip size gives the number of decimals: 0.0001 has the logarithm -4, so prices are
    // printed with 4 decimals, and 0.01 gives 2. Rounding matters because a result such as
    // 3.9999999 would be cut to 3 by a plain cast.
    const int digits = static_cast<int>(std::lround(-std::log10(it->second.pips)));
    std::printf("rate: %s %s %s\n", it->second.name.c_str(),
                platform::text::FormatC("%.*f", digits, coder.GetBid()).c_str(),
                platform::text::FormatC("%.*f", digits, coder.GetAsk()).c_str());
  };
  for (const ShortTickRecord& tick : rates.ShortTicks()) print(tick);
  for (const LongTickRecord& tick : rates.LongTicks()) print(tick);
}

int RatesCommand(const probe::Args& args) {
  const long long seconds = probe::IntOption(args, "--for", 5);
  // A time of 0 is accepted: the command still logs on, fetches the instruments and asks for the
  // stream, but the receiving loop does not run and both counts are 0.
  if (!probe::Positional(args, kSessionOptions).empty() || seconds < 0) return probe::Usage("rates");
  if (!LogOn(args)) {
    SessionManager::Global().Disconnect();
    return 1;
  }
  SessionManager& session = SessionManager::Global();
  // The list is fetched before the stream is asked for, since a tick carries only an instrument id
  // and needs the record's name and pip size to be printed.
  const auto instruments = FetchInstruments();
  std::printf("instruments: %zu\n", instruments.size());
  const std::string list = probe::Option(args, "--instruments");
  // Without the option no profile value is written. A failed write is only reported, and the rates
  // are still requested afterwards.
  if (!list.empty()) {
    CCommand<ctRequest, cmdSetUserProfile> profile;
    profile.SetKey("SEND_RATE_INSTRUMENT");
    profile.SetValue(list == "all" ? "" : list);
    std::unique_ptr<CCommand<>> written(session.Request(&profile, session_timeouts::kAccountQuery, false));
    std::printf("subscription: %s\n", written && written->GetStatus() == 0 ? "written" : "not written");
  }
  CCommand<ctRequest, cmdRates> stream;
  session.Send(&stream, nullptr, false);  // files the stream under request id 1

  std::size_t messages = 0, ticks = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // The steady clock keeps the length of the run independent of changes to the system time. The
  // end is tested only between rounds, so the last wait and the messages taken after it may run
  // past it.
  while (std::chrono::steady_clock::now() < end) {
    if (!session.WaitRates(100)) continue;
    // Each message taken belongs to this loop, which goes on until the manager has none left. A
    // message that is not a rates reply is counted as a message but adds no ticks.
    while (std::unique_ptr<CCommand<>> message{session.TakeRates()}) {
      ++messages;
      if (const auto* rates = dynamic_cast<const CCommand<ctResponse, cmdRates>*>(message.get()))
        PrintTicks(*rates, instruments, ticks);
    }
    // Flushing after each batch lets a program reading through a pipe see the rates as they come.
    std::fflush(stdout);
  }
  session.Disconnect();
  std::printf("messages: %zu\nticks: %zu\n", messages, ticks);
  return 0;
}

#define SESSION_OPTIONS PROBE_SESSION_OPTIONS

PROBE_COMMAND("logon", SESSION_OPTIONS "   (connects and logs on; exit 1 when it failed)", LogonCommand);
PROBE_COMMAND("query",
              "N [PARAM...] " SESSION_OPTIONS
              " [--wait MS]   (a numbered query: its connection, status, record count and bytes, and the typed table)",
              QueryCommand);
PROBE_COMMAND("rates",
              "--for SECONDS " SESSION_OPTIONS
              " [--instruments 1,3|all]   (the pushed rates for that long, then the counts)",
              RatesCommand);

}  // namespace
