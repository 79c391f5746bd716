// corvant-probe instruments | subscriptions | reports | daily-hilo: the
// client's own data through the program's ClientData,
// RateSubscriptionManager, client reports and DailyHiLoCache, against a
// trading server or (instruments --offline) the cache file.
#include <cstdio>
#include <memory>
#include <string>

#include "data/client_data.h"
#include "data/client_requests.h"
#include "data/client_reports.h"
#include "data/daily_hilo_cache.h"
#include "data/rate_subscription_manager.h"
#include "platform/text/text.h"
#include "protocol/request_commands.h"
#include "protocol/response_commands.h"
#include "protocol/session_manager.h"
#include "protocol/session_timeouts.h"
#include "tools/corvant-probe/probe.h"
#include "tools/corvant-probe/probe_session.h"

namespace {

using platform::text::FormatC;

// The instrument's digits fill the * of the format: with 4 digits, 1.1 becomes "1.1000".
std::string Price(const Npp_Instrument& instrument, double value) {
  return FormatC("%.*f", instrument.digits(), value);
}

void PrintInstruments(const InstrumentList& list) {
  // %g drops trailing zeros and turns to exponent form below 0.0001, so pips of 0.00001 would read
  // 1e-05.
  for (const Npp_Instrument& i : list.Current()->instruments)
    std::printf("  %d %s label=%s pips=%s digits=%d lot=%d interest=%s margin=%s plid=%d plinv=%s\n", i.m_id,
                i.m_currency.c_str(), i.m_label.c_str(), FormatC("%g", i.m_pips).c_str(), i.digits(), i.m_imm,
                FormatC("%g", i.m_interest).c_str(), FormatC("%g", i.m_margin).c_str(), i.m_idPL,
                i.m_shouldInvPL ? "yes" : "no");
}

// The user information the server gave (the passwords are never shown).
void PrintUserInfo(const UserInfo& u) {
  std::printf("user: id=%d login=%s\n", u.userId, u.login.c_str());
  std::printf("  name: %s %s %s\n", u.lastName.c_str(), u.firstName.c_str(), u.middleName.c_str());
  std::printf("  e-mail: %s\n  phone: %s\n", u.email.c_str(), u.phone.c_str());
  std::printf("  address: %s, %s, %s, %s, %s\n", u.postalCode.c_str(), u.country.c_str(), u.region.c_str(),
              u.city.c_str(), u.address.c_str());
  std::printf("  payment route: %d, bank: %s (BIK %s), account: %s\n", u.paymentRoute, u.bankName.c_str(),
              u.bankBik.c_str(), u.settlementAccount.c_str());
}

// Disconnects first: the user-information request waits without a limit
// and ends with the connection.
void EndSession() {
  SessionManager::Global().Disconnect();
  ClientData::instance().StopUserInfoWorker();
}

// Logs on as the options say; false (the session ended) when that failed.
bool BeginSession(const probe::Args& args) {
  if (probe::LogOn(args)) return true;
  // The session is closed here, so a command whose logon failed just returns 1 and must not end it
  // again.
  EndSession();
  return false;
}

// Offline, the list comes from the cache file and the result is 0 even when that file is missing
// or damaged. Online, the result is 0 only if at least one instrument is held at the end.
int InstrumentsCommand(const probe::Args& args) {
  // kSessionOptions names the options that take a value, so that their values are not counted as
  // positional arguments; whatever is left over is refused before any logon.
  if (!probe::Positional(args, probe::kSessionOptions).empty()) return probe::Usage("instruments");
  const bool offline = probe::HasFlag(args, "--offline");
  ClientData& data = ClientData::instance();
  if (!offline && !BeginSession(args)) return 1;
  bool loaded = data.LoadInstruments();
  // As the start-up does: a reply that came damaged is asked for once more,
  // a line that garbled one frame usually carries the next one whole.
  const auto damaged = [] { return SessionManager::LastRequestFailure() == RequestFailure::kDamaged; };
  if (!offline && !loaded && damaged()) {
    std::printf("instruments: the server's reply came damaged; asked once more\n");
    loaded = data.LoadInstruments();
  }
  // Taken after the possible second request. The count later decides both whether the cache is
  // written and what the command returns.
  const InstrumentList& list = data.Instruments();
  const int count = list.GetCount();
  // damaged() is evaluated afresh in the failure message and so speaks of the second request when
  // there was one. Another request placed before this point would change its answer.
  if (offline)
    std::printf("instruments: %d (from %s%s)\n", count, ClientData::CacheFile().c_str(),
                loaded ? "" : ", missing or damaged");
  else if (!loaded)
    std::printf("instruments: none from the server (%s)\n",
                damaged() ? "the reply came damaged" : "refused or unanswered");
  else
    std::printf("instruments: %d (from the server)\n", count);
  PrintInstruments(list);
  // Leaves before the session is ended and the cache written: no session was begun, and the file
  // just read stays as it is.
  if (offline) return 0;

  if (probe::HasFlag(args, "--user-info")) {
    // The user information is fetched by a worker, so it must be awaited before it is read. This
    // has to come before EndSession, because disconnecting ends the worker's request.
    data.WaitForUserInfoWorker();
    PrintUserInfo(*data.GetUserInfo());
  }
  EndSession();
  // What shut-down does: an empty list leaves the previous file alone.
  if (count == 0)
    std::printf("cache: kept %s (no instruments to write)\n", ClientData::CacheFile().c_str());
  else if (data.SaveInstruments())
    std::printf("cache: written %s\n", ClientData::CacheFile().c_str());
  else
    std::printf("cache: cannot write %s\n", ClientData::CacheFile().c_str());
  // Only the count matters here; a cache file that could not be written is printed but still gives
  // 0.
  return count > 0 ? 0 : 1;
}

// The value the server holds for the rates list key.
std::string ProfileValue() {
  CCommand<ctRequest, cmdGetUserProfile> get;
  get.SetKey(kRateListProfileKey);
  std::unique_ptr<CCommand<>> reply(SessionManager::Global().Request(&get, session_timeouts::kAccountQuery, false));
  // The cast gives null both for no reply and for a reply of another type, so one test covers the
  // two.
  const auto* value = dynamic_cast<const CCommand<ctResponse, cmdGetUserProfile>*>(reply.get());
  // The quotes tell a stored empty value, printed as "", from a failed or refused request, printed
  // as (none).
  return value && value->GetStatus() == 0 ? "\"" + value->GetValue() + "\"" : "(none)";
}

const char* ResultName(RateSubscriptionManager::PublishResult result) {
  switch (result) {
    case RateSubscriptionManager::PublishResult::Unchanged:
      return "unchanged";
    case RateSubscriptionManager::PublishResult::Written:
      return "written";
    case RateSubscriptionManager::PublishResult::Held:
      return "held";
    default:
      return "failed";
  }
}

// Every step is checked before the logon, so a mistyped one changes nothing on the server. The
// steps then run in the order given: "+5 publish +7" publishes once, with 5 already added and 7
// not yet. A failed publish is printed but does not change the result of 0.
int SubscriptionsCommand(const probe::Args& args) {
  const probe::Args steps = probe::Positional(args, probe::kSessionOptions);
  for (const std::string& step : steps) {
    // An empty step is allowed here: its step[0] is the null character, which matches neither
    // sign, so it ends in the usage text. substr(1) is reached only after a sign was found. The
    // test is whether a number was parsed, not its value, so +0 passes.
    const bool id = (step[0] == '+' || step[0] == '-') && platform::text::ParseInt(step.substr(1));
    if (!id && step != "publish") return probe::Usage("subscriptions");
  }
  if (!BeginSession(args)) return 1;
  ClientData& data = ClientData::instance();
  data.Instruments().LoadFromServer(SessionManager::Global());
  std::printf("instruments: %d\n", data.Instruments().GetCount());
  RateSubscriptionManager& manager = RateSubscriptionManager::instance();
  for (const std::string& step : steps) {
    if (step == "publish") {
      const auto result = manager.Publish();
      // ListText is read after Publish has returned, so the line shows the manager's list as the
      // attempt left it.
      std::printf("publish: %s \"%s\"\n", ResultName(result), manager.ListText().c_str());
      continue;
    }
    // The dereference depends on the checking loop above having parsed this same text; a new kind
    // of step needs its own branch before this line.
    const auto id = static_cast<std::int32_t>(*platform::text::ParseInt(step.substr(1)));
    if (step[0] == '+')
      manager.Subscribe(id, false);
    else
      manager.Unsubscribe(id, false);
  }
  std::string counts;
  // Each entry brings its own leading space, which is why " none" has one too: id 5 with count 2
  // adds " 5(2)".
  for (const auto& [id, count] : manager.GetSubscriptions()) counts += FormatC(" %d(%d)", id, count);
  std::printf("subscribed:%s\n", counts.empty() ? " none" : counts.c_str());
  // Asked from the server rather than taken from the manager, so it shows what publishing really
  // left there. It needs the connection and must stay before EndSession.
  std::printf("profile: %s\n", ProfileValue().c_str());
  EndSession();
  return 0;
}

// Once logged on the result is 0 whether or not a report was sent; only the printed lines tell.
int ReportsCommand(const probe::Args& args) {
  if (!probe::Positional(args, probe::kSessionOptions).empty()) return probe::Usage("reports");
  if (!BeginSession(args)) return 1;
  MacAddressReport& mac = MacAddressReport::instance();
  if (mac.Init(platform::ui::kNoWindow))
    std::printf("mac: sent %s\n", mac.GetMacText().c_str());
  else
    std::printf("mac: no adapter address found, nothing sent\n");
  SystemInfoReport& system = SystemInfoReport::instance();
  // Unlike the report before it, this one prints nothing when Init returns false. The three texts
  // are read by position: volume serial, system, product.
  if (system.Init(platform::ui::kNoWindow)) {
    const auto& sent = system.GetSentTexts();
    std::printf("system: sent volume serial %s, system \"%s\", product \"%s\"\n", sent[0].c_str(), sent[1].c_str(),
                sent[2].c_str());
  }
  EndSession();
  return 0;
}

int DailyHiLoCommand(const probe::Args& args) {
  if (!probe::Positional(args, probe::kSessionOptions).empty()) return probe::Usage("daily-hilo");
  if (!BeginSession(args)) return 1;
  SessionManager& session = SessionManager::Global();
  InstrumentList& list = ClientData::instance().Instruments();
  // The rows printed below come from this list, so without it even a loaded table would show
  // nothing.
  list.LoadFromServer(session);
  DailyHiLoCache& cache = DailyHiLoCache::instance();
  const bool reload = probe::HasFlag(args, "--reload");
  // The second load is made only with --reload and only if the first succeeded; loaded is then
  // true only if both did.
  const bool loaded = cache.Load(true) && (!reload || cache.Load(false));
  // The status is that of the session's latest request, so it is read before anything else is
  // asked of the server.
  std::printf("load: %s\n", loaded ? "ok" : FormatC("no table (last status %d)", session.GetLastStatus()).c_str());
  for (const Npp_Instrument& i : list.Current()->instruments) {
    // Set to zero for each instrument, so that no price carries over from the row before if Get
    // writes nothing. The rows are printed even when the load failed.
    double high = 0, low = 0;
    cache.Get(i.m_id, high, low);
    std::printf("  %d %s high=%s low=%s\n", i.m_id, i.m_currency.c_str(), Price(i, high).c_str(), Price(i, low).c_str());
  }
  EndSession();
  return loaded ? 0 : 1;
}

// PROBE_SESSION_OPTIONS is joined to its neighbours by the compiler, so it must remain a macro for
// a string literal; kSessionOptions, a list, could not stand here. The newline separates the
// online form from the offline one.
PROBE_COMMAND("instruments",
              PROBE_SESSION_OPTIONS
              " [--user-info]   (the server's instruments, then \"ii.xml\" written as at shut-down)\n"
              "--offline   (the instruments of \"ii.xml\", as an offline start reads them)",
              InstrumentsCommand);
PROBE_COMMAND("subscriptions",
              "[+ID|-ID|publish]... " PROBE_SESSION_OPTIONS
              "   (rate subscriptions changed and published in order; then the profile value)",
              SubscriptionsCommand);
PROBE_COMMAND("reports", PROBE_SESSION_OPTIONS "   (the two client environment reports, as sent after logon)",
              ReportsCommand);
PROBE_COMMAND("daily-hilo",
              PROBE_SESSION_OPTIONS " [--reload]   (the daily highs and lows of every instrument)",
              DailyHiLoCommand);

}  // namespace
