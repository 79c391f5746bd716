/*
 * Turns the server's tables of pending orders, positions and open trades into grid rows, a chosen
 * row into a dialog form, and the edited form into a query or a refusal. Each rows class keeps
 * arrays beside its visible cells for what the cells cannot give back; Fill writes both together,
 * so the later look-ups hold only for the last table filled in. A query then goes to
 * StartViewRequest, whose worker sends it, reads the one value of the reply and hands it to a
 * result reader that words the notice. When an answer is lost, the look targets built from the
 * same form describe what the tables should show instead.
 */
#include "trading/core/action_views.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "data/data_manager.h"
#include "data/instrument_list.h"
#include "data/table_filter.h"
#include "data/typed_requests.h"
#include "foundation/field_refusal.h"
#include "foundation/localized_text.h"
#include "platform/text/text.h"
#include "protocol/session_manager.h"
#include "trading/core/one_shot_worker.h"
#include "trading/core/order_requests.h"
#include "trading/core/price_text.h"
#include "trading/core/trading_queries.h"

namespace trading {

namespace {

using platform::text::FormatC;
using platform::ui::NoticeKind;

std::string Res(unsigned id) { return RuResString(id).GetText(); }

// An id of 0 keeps its column with an empty heading; the position and open trade constructors then
// put a localized text at those places by index.
std::vector<std::string> Headers(std::initializer_list<unsigned> ids) {
  std::vector<std::string> texts;
  for (unsigned id : ids) texts.push_back(id ? Res(id) : std::string());
  return texts;
}

bool StartsWith(const std::string& text, char c) { return !text.empty() && text[0] == c; }

// The lengths are compared first, so the loop can index both texts. The casts matter because
// toupper is undefined for a negative char, which a Cyrillic byte can be.
bool EqualsNoCase(const std::string& a, const char* b) {
  const std::size_t n = std::char_traits<char>::length(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Both dates must be valid, and the expiry must lie after `from`: an expiry equal to the order's
// own time counts as none, and its two cells stay empty.
bool Expires(const OleDateTime& expiry, const OleDateTime& from) {
  return expiry.GetStatus() == OleDateTime::valid && from.GetStatus() == OleDateTime::valid &&
         expiry.GetDays() > from.GetDays();
}

// A stored expiry of none (or the zero date) opens the dialog without one.
void SetExpiry(bool& goodTill, OleDateTime& expiry, const OleDateTime& stored, const OleDateTime& now) {
  goodTill = !IsNoExpiry(stored) && stored.GetDays() != 0 && stored.GetStatus() == OleDateTime::valid;
  // With goodTill false this date is only what the dialog starts from: the Change methods then
  // send NoExpiryDate() and ignore it.
  expiry = goodTill ? stored : now;
}

std::string G9(double value) { return NumberText("%.9g", value); }

// A typed number: blanks around it go, a decimal comma is a point.
void Typed(std::string& text) {
  // " 1,2550 " ends as "1.2550", and a text of blanks ends empty, which the level checks then take
  // as no level.
  std::replace(text.begin(), text.end(), ',', '.');
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) text.pop_back();
  std::size_t begin = 0;
  while (begin < text.size() && blank(static_cast<unsigned char>(text[begin]))) ++begin;
  text.erase(0, begin);
}

// An empty text is no level; anything else must be a whole number text.
bool NumberOrEmpty(const std::string& text) {
  // Expects a text that Typed has been over, since neither blanks nor a decimal comma are dealt
  // with here. TypedNumberOrEmpty below is the counterpart for a text still as the user typed it.
  return text.empty() || platform::text::ParseDouble(text).has_value();
}

// The dialogs' price fields by their control ids, in the dialogs' words.
FieldName PriceFieldName(int control) {
  // The default stands for 1104, the activation field: it is the one other id that the checks here
  // pass.
  switch (control) {
    case 1004: return {"Цена открытия", "Open price"};
    case 1024: return {"Стоп", "Stop"};
    case 1025: return {"Лимит", "Limit"};
    default: return {"Активизировать", "Activate"};
  }
}

ViewNotice WrongPrice(int control, const std::string& typed) {
  return ViewNotice{WrongPriceText(PriceFieldName(control), typed), NoticeKind::Error};
}

// The first of the levels that is neither empty nor wholly a number
// (`typedNumber` tells which texts are), as its box.
std::optional<FormRefusal> LevelRefusal(std::initializer_list<std::pair<const std::string&, int>> levels,
                                        bool (*typedNumber)(const std::string&)) {
  // The order of the list decides which field is named when several are wrong. The control id goes
  // into the refusal as well, beside the notice. The pairs only refer to the strings, so the texts
  // must outlive the call.
  for (const auto& [text, control] : levels)
    if (!typedNumber(text)) return FormRefusal{WrongPrice(control, text), control};
  return std::nullopt;
}

// A typed price text: empty (blanks only), or wholly a number.
bool TypedNumberOrEmpty(const std::string& text) {
  return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos || ReadPriceText(text).has_value();
}

// Without a list, or for an instrument that is not in it, the answer is 0 decimals and not a
// failure.
int DigitsOf(const InstrumentInfo& info, int instrument) {
  const auto record = info.list ? info.list->GetById(instrument) : std::nullopt;
  return record ? record->digits() : 0;
}

// A price cell of a view as a dialog shows it: the instrument's decimals and
// the chart's separator; a cell that is no number stays as it is.
std::string ShownCell(const std::string& cell, int digits) {
  const auto value = ReadPriceText(cell);
  return value ? ShownPriceText(*value, digits) : cell;
}

// --- the request workers ---

WorkerFlight& Requests() {
  // The static is a reference, so leaving the program runs no destructor of the flight through it.
  // The requests started here all share this one flight, which is what lets WaitForViewRequests
  // wait for them together.
  static WorkerFlight& flight = WorkerFlight::Make();
  return flight;
}

// Sends the query and reads the reply as rows of T. No table at all leaves the outcome to
// NoTableOutcome(), while a table without rows is an answer with no value; the result readers word
// these two cases differently.
template <class T>
ViewAnswer FirstValue(SessionManager& session, GenericQuery& query, int timeoutMs,
                      const std::function<void()>& sent, const RequestWatch& watch) {
  const auto reply = RequestTable<T>(session, query, timeoutMs, sent, watch);
  if (reply.IsNull()) return {NoTableOutcome(), std::nullopt};
  // A reply without rows is an answer that says nothing.
  if (!reply.hasRecords()) return {RequestOutcome::kAnswer, std::nullopt};
  // Only the first row counts; further rows are ignored.
  return {RequestOutcome::kAnswer, (*reply.Get())[0].Value};
}

// The query's number picks the row type of its reply. Any number without a case is read as
// GTC_CHANGE, which serves the pending order change (131); a query whose reply has another row
// type needs its own case here.
ViewAnswer SendAndRead(SessionManager& session, GenericQuery& query, int timeoutMs,
                       const std::function<void()>& sent, const RequestWatch& watch) {
  switch (query.number()) {
    case 121: return FirstValue<QueryResponse::GTC_CANCEL>(session, query, timeoutMs, sent, watch);
    case 124: return FirstValue<QueryResponse::SLTRAIL_CHANGE>(session, query, timeoutMs, sent, watch);
    case 129: return FirstValue<QueryResponse::SLACT_CHANGE>(session, query, timeoutMs, sent, watch);
    default: return FirstValue<QueryResponse::GTC_CHANGE>(session, query, timeoutMs, sent, watch);
  }
}

// The answer's value as a result code: none for no row or a value that is
// no number.
std::optional<int> CodeOf(const ViewAnswer& answer) {
  return answer.value ? ResultCode(*answer.value) : std::nullopt;
}

// The notice of a request that never went out or whose answer was lost;
// nothing for one the server answered or refused.
std::optional<ViewNotice> NoAnswerNotice(const ViewAnswer& answer, std::uint32_t queryNumber) {
  if (answer.outcome == RequestOutcome::kNotSent) return NotSentNotice(queryNumber);
  if (answer.outcome == RequestOutcome::kUnknown) return AnswerLostNotice(queryNumber);
  return std::nullopt;
}

}  // namespace

// Checks the texts as they stand in the dialog, before ReadTyped. The opening price must be there
// and be above zero, for a trailing entry too, where it is a distance. Writing the test as !(price
// > 0) also refuses NaN, which price <= 0 would let through.
std::optional<FormRefusal> RefusalOf(const PendingOrderForm& form) {
  const auto price = ReadPriceText(form.price);
  if (!price || !(*price > 0)) return FormRefusal{WrongPrice(1004, form.price), 1004};
  return LevelRefusal({{form.stop, 1024}, {form.limit, 1025}, {form.activation, 1104}}, TypedNumberOrEmpty);
}

std::optional<FormRefusal> RefusalOf(const StopLimitForm& form) {
  if (auto refused = LevelRefusal({{form.stop, 1024}, {form.limit, 1025}}, TypedNumberOrEmpty)) return refused;
  // The activation price of levels that are already active is not checked at this point;
  // OpenTradesRows::Change checks it in either case.
  if (!form.active) return LevelRefusal({{form.activation, 1104}}, TypedNumberOrEmpty);
  return std::nullopt;
}

// Gives its argument back, so a caller can show the refusal and stop with a single test.
bool CheckTradingRight(bool canTrade) {
  if (!canTrade) platform::ui::ShowNotice(Res(57344), Res(467), NoticeKind::Error);
  return canTrade;
}

// An unsent or lost request has no code either, so it has to be told before the code is read;
// otherwise a lost answer would be worded as text 181, as if nothing had been changed. Of the
// codes, only 1 is told as information; one outside -1 to 1 gives an error box with the query's
// number.
ViewNotice PendingChangeResult(const ViewAnswer& answer) {
  if (const auto untold = NoAnswerNotice(answer, 131)) return *untold;
  const std::optional<int> result = CodeOf(answer);
  if (!result) return {Res(181), NoticeKind::Warning};
  switch (*result) {
    case -1: return {Res(187), NoticeKind::Warning};
    case 0: return {Res(186), NoticeKind::Warning};
    case 1: return {Res(185), NoticeKind::Information};
    default: return {FormatC("Generic Query #%d", 131), NoticeKind::Error};
  }
}

ViewNotice PendingCancelResult(const ViewAnswer& answer) {
  if (const auto untold = NoAnswerNotice(answer, 121)) return *untold;
  const std::optional<int> result = CodeOf(answer);
  // The change's text (181) would say the order was not changed: a refused
  // cancellation is told as one.
  if (!result)
    return {LocalizedText("Ордер не был отменен! Проверьте Ваше интернет соединение.",
                          "Order was not cancelled! Check your internet connection."),
            NoticeKind::Warning};
  switch (*result) {
    case -1: return {Res(184), NoticeKind::Warning};
    case 0: return {Res(183), NoticeKind::Warning};
    case 1: return {Res(182), NoticeKind::Information};
    default: return {FormatC("Generic Query #%d", 121), NoticeKind::Error};
  }
}

// An empty result means that no box is shown. The value is compared as a number and not turned
// into a code first: any negative one gives 189, only 2 is told as information, and a value such
// as 3 or 1.5 says nothing.
std::optional<ViewNotice> StopLimitResult(const ViewAnswer& answer) {
  if (const auto untold = NoAnswerNotice(answer, 124)) return *untold;
  if (!answer.value) return ViewNotice{Res(188), NoticeKind::Warning};
  const double result = *answer.value;
  if (std::isnan(result)) return std::nullopt;
  if (result < 0) return ViewNotice{Res(189), NoticeKind::Warning};
  if (result == 2) return ViewNotice{Res(190), NoticeKind::Information};
  if (result == 0) return ViewNotice{Res(191), NoticeKind::Warning};
  if (result == 1) return ViewNotice{Res(192), NoticeKind::Warning};
  return std::nullopt;
}

// Apart from the cancellation, these are the same texts that the result readers use for an answer
// without a value: 188 for the two S/L queries and 181 for the change of a pending order.
ViewNotice NotSentNotice(std::uint32_t queryNumber) {
  switch (queryNumber) {
    case 121:
      return {LocalizedText("Ордер не был отменен! Нет соединения с сервером: отмена не отправлена.",
                            "Order was not cancelled! No connection to the server: the cancellation was not sent."),
              NoticeKind::Warning};
    case 124:
    case 129:
      return {Res(188), NoticeKind::Warning};
    default:
      return {Res(181), NoticeKind::Warning};
  }
}

// The request did go out, so the server may have carried it out. These texts must therefore not
// say that it failed; they send the trader to the table that shows the truth.
ViewNotice AnswerLostNotice(std::uint32_t queryNumber) {
  switch (queryNumber) {
    case 121:
      return {LocalizedText("Ответ брокера не получен: ордер мог быть отменен. Проверьте ордера на открытие.",
                            "The broker's answer was lost: the order may have been cancelled. Check the opening "
                            "orders."),
              NoticeKind::Warning};
    case 124:
    case 129:
      return {LocalizedText("Ответ брокера не получен: С/Л мог быть изменен. Проверьте открытые позиции.",
                            "The broker's answer was lost: the S/L may have been changed. Check the open trades."),
              NoticeKind::Warning};
    default:
      return {LocalizedText("Ответ брокера не получен: ордер мог быть изменен. Проверьте ордера на открытие.",
                            "The broker's answer was lost: the order may have been changed. Check the opening "
                            "orders."),
              NoticeKind::Warning};
  }
}

// Sets only the session and the table refresh; the other fields stay as the struct initialises
// them. The refresh looks up the DataManager when it runs, not when the context is made.
ViewRequestContext ViewRequestContext::Program() {
  ViewRequestContext context;
  context.session = &SessionManager::Global();
  context.refreshTables = [] { DataManager::Global().RefreshTradingTables(); };
  return context;
}

// `read` is given the answer and returns the box to show, or nothing for none. `wentOut` may be
// empty. Both run within the worker's job, as `ended` does, so they must not rely on the caller's
// stack or touch a view.
void StartViewRequest(const ViewRequestContext& context, std::unique_ptr<GenericQuery> query, ViewAnswerReader read,
                      std::function<void(bool wentOut)> wentOut) {
  // The worker owns the query; it shows the answer and touches no view.
  std::shared_ptr<GenericQuery> owned(std::move(query));
  // The context is captured field by field, so it may go away as soon as this returns; the session
  // is held by pointer and has to outlive the job. Sharing the query keeps the closure copyable,
  // which capturing a unique_ptr would not.
  RunOneShot(
      "View Request",
      [session = context.session, timeoutMs = context.timeoutMs, refresh = context.refreshTables, owned,
       read = std::move(read), wentOut = std::move(wentOut), maybeLost = context.maybeLost,
       state = context.watchState, ended = context.ended] {
        // `wentOut` hears exactly once, whatever ends the request.
        bool told = false;
        // Captures by reference, which holds because it is called only while this job runs: from
        // the sent callback inside SendAndRead, and once more after it.
        const auto tell = [&](bool went) {
          if (told || !wentOut) return;
          told = true;
          wentOut(went);
        };
        // With a watch state, the wait can ask whether a look at the tables has already settled
        // the matter; without one, `settled` stays empty.
        RequestWatch watch;
        watch.maybeLost = maybeLost;
        if (state) watch.settled = [state] { return state->settled.load(); };
        watch.everyMs = kSettledLookMs;
        const ViewAnswer answer = SendAndRead(*session, *owned, timeoutMs, [&] { tell(true); }, watch);
        // Comes before any box, so whoever listens for the end of the request hears of it without
        // waiting for the trader to close one.
        if (ended) ended();
        const bool notSent = answer.outcome == RequestOutcome::kNotSent;
        // A caller that passed `wentOut` learns of the failure through it and gets no box from
        // here; one without it would otherwise hear nothing.
        if (notSent && !wentOut)
          platform::ui::ShowNotice(Res(57344), NotSentNotice(owned->number()).text, NoticeKind::Warning);
        // Has no effect when the sent callback already reported true. It reports false for a
        // request that never left, and true for one that ended otherwise without the callback
        // being called.
        tell(!notSent);
        if (notSent) return;
        // The views show what the server did while the trader reads the box.
        if (answer.outcome == RequestOutcome::kUnknown && refresh) refresh();
        // What the tables told in the answer's place.
        if (const auto found = answer.outcome == RequestOutcome::kUnknown && state ? state->Found() : std::nullopt)
          return platform::ui::ShowNotice(Res(57344), *found, NoticeKind::Information);
        // A lost answer that no table look explained arrives here too; the result readers above
        // turn it into the notice that the change may have been made.
        const auto notice = read(answer);
        if (notice) platform::ui::ShowNotice(Res(57344), notice->text, notice->kind);
      },
      &Requests());
}

bool WaitForViewRequests(int timeoutMs) { return Requests().WaitForAll(timeoutMs); }

// --- pending orders ---

PendingOrdersRows::PendingOrdersRows() {
  // Row 0 holds the headings, so an empty table has one row and the look-ups refuse row 0. The
  // headings stand in the order of the cells that Fill writes, and FormAt reads those cells by
  // column number, so all three must move together.
  rows.SetRowCount(1);
  rows.SetHeader(Headers({122, 176, 124, 125, 126, 147, 133, 134, 135, 136, 148, 149, 150, 151, 152}));
}

// The arrays are indexed by the table's row i, the grid by r, and the two drift apart once the
// filter drops a row. Of three orders with the second filtered out, the third stands in grid row 2
// but at index 2, while the first stands in grid row 1 at index 0. FormAt therefore goes by ticket
// and never computes an index from the row.
void PendingOrdersRows::Fill(const Npp_Table<QueryResponse::GTC>& table, const TableFilter& filter,
                             const InstrumentInfo& info) {
  const std::size_t n = table.size();
  rows.SetRowCount(1);
  rows.SetRowCount(static_cast<int>(n) + 1);
  expiries.assign(n, OleDateTime());
  tickets.assign(n, 0);
  trailFlags.assign(n, 0);
  entryDistances.assign(n, 0);
  stopDistances.assign(n, 0);
  int r = 1;
  for (std::size_t i = 0; i < n; ++i) {
    const QueryResponse::GTC& g = table.at(static_cast<std::uint32_t>(i));
    const bool buy = g.SIDE != 0;
    // An unknown volume is 0 to the filter, but the cell gets the optional itself and can tell
    // unknown from none.
    const std::optional<long long> volume = info.Volume(g.INSTRUMENT, g.LOTS);
    if (!filter.Accepts(g.INSTRUMENT, buy ? 1 : 0, static_cast<int>(volume.value_or(0)), g.TIME)) continue;
    // TRAIL is a set of bits: 1 for a trailing entry, 2 for a trailing stop, 3 for both. Change
    // puts the same bits together again from the form.
    const bool trailingEntry = (g.TRAIL & 1) != 0;
    const bool trailingStop = (g.TRAIL & 2) != 0;
    // A stop below zero in whole points is shown as "0" and kept as distance 0.
    const int stopPart = WholePoints(g.STOP);
    const bool expires = Expires(g.EXPIRE, g.TIME);
    // For a trailing entry the price cell shows "T" and the peak, while PRICE itself is the
    // distance and goes to entryDistances. The activation price is shown only while the status
    // begins with 'D'; FormAt reads this cell, so in any other state the form's activation field
    // starts empty.
    const std::string cells[kColumns] = {
        g.ACCOUNT,
        CellInt(g.ID),
        info.Label(g.INSTRUMENT),
        buy ? "BUY" : "SELL",
        VolumeCell(volume),
        trailingEntry ? "T" + G9(g.PEAK) : CellNumber(g.PRICE),
        CellDate(g.TIME),
        CellTime(g.TIME),
        stopPart < 0 ? "0" : (trailingStop ? "T" : "") + G9(g.STOP),
        CellNumber(g.LIMIT < 0 ? 0 : g.LIMIT),
        expires ? CellDate(g.EXPIRE) : "",
        expires ? CellTime(g.EXPIRE) : "",
        g.STATUS,
        StartsWith(g.STATUS, 'D') ? CellNumber(g.ACTRATE) : "",
        g.GID != 0 ? CellInt(g.GID) : ""};
    for (int c = 0; c < kColumns; ++c) rows.SetText(r, c, cells[c]);
    // The cell shows only the label, so the instrument's id travels with it as data for FormAt.
    rows.At(r, 2).data = g.INSTRUMENT;
    tickets[i] = g.ID;
    trailFlags[i] = g.TRAIL;
    entryDistances[i] = trailingEntry ? WholePoints(g.PRICE) : 0;
    stopDistances[i] = stopPart < 0 ? 0 : stopPart;
    expiries[i] = g.EXPIRE;
    ++r;
  }
  // Cuts off the rows reserved for orders that the filter dropped: with three orders and one
  // dropped, r ends at 3, the headings and two orders.
  rows.SetRowCount(r);
}

// Goes from the grid row to its ticket and from the ticket to the arrays' index. Nothing is
// returned for the heading row, a row past the end or a ticket that the last Fill did not keep.
std::optional<PendingOrderForm> PendingOrdersRows::FormAt(int row, const OleDateTime& now,
                                                          const InstrumentInfo& info) const {
  if (row <= 0 || row >= rows.RowCount()) return std::nullopt;
  PendingOrderForm form;
  form.ticket = rows.Text(row, 1);
  const int ticket = std::atoi(form.ticket.c_str());
  const auto it = std::find(tickets.begin(), tickets.end(), ticket);
  if (it == tickets.end()) return std::nullopt;  // not in the last table
  const std::size_t i = static_cast<std::size_t>(it - tickets.begin());
  SetExpiry(form.goodTill, form.expiry, expiries[i], now);
  const int instrument = static_cast<int>(rows.At(row, 2).data);
  form.digits = DigitsOf(info, instrument);
  form.trailingEntry = (trailFlags[i] & 1) != 0;
  // A trailing price cell such as "T1.255" is the peak and no price to send back, so the form gets
  // the stored distance instead, as whole points. The stop below follows the same rule.
  form.price = form.trailingEntry ? std::to_string(entryDistances[i]) : ShownCell(rows.Text(row, 5), form.digits);
  form.trailingStop = (trailFlags[i] & 2) != 0;
  form.stop = form.trailingStop ? std::to_string(stopDistances[i]) : ShownCell(rows.Text(row, 8), form.digits);
  form.currency = info.Label(instrument);
  form.limit = ShownCell(rows.Text(row, 9), form.digits);
  form.active = StartsWith(rows.Text(row, 12), 'A');
  form.group = rows.Text(row, 14);
  form.activation = ShownCell(rows.Text(row, 13), form.digits);
  return form;
}

// Works in place on the fields the user can type into. A second run changes nothing, and Change
// and ChangeLook each run it on their own copy, so the request and the look for its effect rest on
// the same texts.
void ReadTyped(PendingOrderForm& form) {
  for (std::string* text : {&form.price, &form.stop, &form.limit, &form.activation, &form.group}) Typed(*text);
}

void ReadTyped(StopLimitForm& form) {
  for (std::string* text : {&form.stop, &form.limit, &form.activation, &form.group}) Typed(*text);
}

// Gives either the query or, for a field that does not read as a number, the notice to show in its
// place. The checks are those of RefusalOf, made again on the tidied texts, so a form that never
// went through RefusalOf is still refused here.
ViewRequest PendingOrdersRows::Change(PendingOrderForm form) {
  ReadTyped(form);
  const auto price = platform::text::ParseDouble(form.price);
  if (!price || !(*price > 0)) return WrongPrice(1004, form.price);
  if (const auto refused =
          LevelRefusal({{form.stop, 1024}, {form.limit, 1025}, {form.activation, 1104}}, NumberOrEmpty))
    return refused->notice;
  PendingChange change;
  change.orderId = form.ticket;
  change.price = form.price;
  change.stop = form.stop;
  change.limit = form.limit;
  change.expiry = form.goodTill ? form.expiry : NoExpiryDate();
  // The reverse of what FormAt reads: a trailing entry gives 1, a trailing stop 2, both together
  // 3.
  change.trailingFlags = (form.trailingEntry ? 1 : 0) + (form.trailingStop ? 2 : 0);
  change.active = form.active;
  // An empty group reads as 0, which is also the value that Fill shows as an empty cell, so an
  // order without a group stays without one.
  change.group = std::atoi(form.group.c_str());
  change.activationPrice = ParseDecimal(form.activation);
  return std::unique_ptr<GenericQuery>(MakeGTCChange(change));
}

std::unique_ptr<GenericQuery> PendingOrdersRows::Cancel(const PendingOrderForm& form) {
  return MakeGTCCancel(form.ticket);
}

namespace {

// The level asked (none when the field is left empty or reads as no number).
std::optional<double> Asked(const std::string& text) {
  return text.empty() ? std::nullopt : platform::text::ParseDouble(text);
}

}  // namespace

// Describes how the changed order would look in the pending orders, for the case that the answer
// is lost. Only price, stop and limit are entered; a field left empty has no asked value, and
// expiry, group and activation price are not part of the look. `found` is the text for the trader
// once the change is seen.
LookTarget PendingOrdersRows::ChangeLook(PendingOrderForm form) {
  ReadTyped(form);
  LookTarget target;
  target.place = LookPlace::kPendingOrders;
  target.key = std::atoi(form.ticket.c_str());
  target.asked.assign(look_value::kPendingCount, std::nullopt);
  target.asked[look_value::kPrice] = Asked(form.price);
  target.asked[look_value::kStop] = Asked(form.stop);
  target.asked[look_value::kLimit] = Asked(form.limit);
  target.found = FormatC(LocalizedText("Ответ брокера не получен, но в ордерах на открытие ордер N%s уже изменен.",
                                       "The broker's answer was lost, but order N%s is already changed among the "
                                       "opening orders.")
                             .c_str(),
                         form.ticket.c_str());
  return target;
}

// No values are asked for here: the sign of success is that the ticket has left the table.
LookTarget PendingOrdersRows::CancelLook(const PendingOrderForm& form) {
  LookTarget target;
  target.place = LookPlace::kPendingOrders;
  target.key = std::atoi(form.ticket.c_str());
  target.gone = true;
  // An order carried out meanwhile leaves the table too.
  target.found = FormatC(LocalizedText("Ответ брокера не получен, но ордера N%s больше нет среди ордеров на открытие: "
                                       "он отменен или исполнен. Проверьте открытые позиции.",
                                       "The broker's answer was lost, but order N%s is no longer among the opening "
                                       "orders: it was cancelled or executed. Check the open trades.")
                             .c_str(),
                         form.ticket.c_str());
  return target;
}

// --- position review ---

PositionRows::PositionRows() {
  rows.SetRowCount(1);
  auto h = Headers({124, 125, 154, 155, 156, 0, 0, 157, 158, 159, 160, 0});
  h[5] = LocalizedText("Прибыль|убыток\r\n(откр. сделки)", "Unrealized\r\nProfit|Loss");
  h[6] = LocalizedText("Прибыль|убыток\r\n(закр. сделки)", "Realized\r\nProfit|Loss");
  h[11] = LocalizedText("Общая\r\nприбыль|убыток", "Total\r\nProfit|Loss");
  rows.SetHeader(h);
}

// No filter applies, so table row i always stands in grid row i + 1, and a TOTAL row follows the
// last one. An empty table still gives two rows, the headings and TOTAL.
void PositionRows::Fill(const Npp_Table<QueryResponse::POSITION_REVIEW>& table, const InstrumentInfo& info) {
  const std::size_t n = table.size();
  trailModes.assign(n, 0);
  activeFlags.assign(n, 1);
  instruments.assign(n, 0);
  buyFlags.assign(n, 0);
  groupTexts.assign(n, {});
  stopDistances.assign(n, 0);
  rows.SetRowCount(1);
  rows.SetRowCount(static_cast<int>(n) + 2);
  double unrealised = 0, realised = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const QueryResponse::POSITION_REVIEW& p = table.at(static_cast<std::uint32_t>(i));
    const int r = static_cast<int>(i) + 1;
    trailModes[i] = p.TRAIL;
    // Status 4 marks levels that are not active: the form opens with `active` off, and the stop
    // and limit cells turn grey below.
    activeFlags[i] = p.STATUS == 4 ? 0 : 1;
    instruments[i] = p.INSTRUMENT;
    // Servers write the side in any case: "Buy" is a buy too.
    buyFlags[i] = EqualsNoCase(p.BUYSELL, "BUY") ? 1 : 0;
    groupTexts[i] = std::to_string(p.GID);
    stopDistances[i] = WholePoints(p.SLRATE);
    // The shown stop is the peak for a trailing position and the rate otherwise, while
    // stopDistances takes SLRATE, which is the distance when the stop trails. A value of 0 is no
    // stop and leaves the limited loss empty too.
    const double stopValue = p.TRAIL != 0 ? p.PEAK : p.SLRATE;
    const bool hasStop = stopValue != 0;
    const std::string cells[kColumns] = {
        info.Label(p.INSTRUMENT),
        p.BUYSELL,
        FormatVolume(p.TOTALVOLUME),
        CellNumber(p.AVERAGERATE),
        CellNumber(p.CURRENTRATE),
        CellNumber(p.UNREALIZEDPL, 2),
        CellNumber(p.REALIZEDPL, 2),
        hasStop ? (p.TRAIL != 0 ? "T" : "") + G9(stopValue) : "",
        hasStop ? CellNumber(p.LIMITEDLOSS, 2) : "",
        p.TPRATE != 0 ? CellNumber(p.TPRATE) : "",
        p.TPRATE != 0 ? CellNumber(p.LIMITEDPROFIT) : "",
        CellNumber(p.TOTALPL)};
    for (int c = 0; c < kColumns; ++c) {
      rows.SetText(r, c, cells[c]);
      rows.At(r, c).background = kGridColour;
    }
    rows.At(r, 0).data = p.INSTRUMENT;
    if (p.STATUS == 4) rows.At(r, 7).background = rows.At(r, 9).background = kGrey;
    AddToTotal(unrealised, p.UNREALIZEDPL);
    AddToTotal(realised, p.REALIZEDPL);
  }
  const int total = static_cast<int>(n) + 1;
  for (int c = 0; c < kColumns; ++c) rows.SetText(total, c, {});
  // Replacing the whole cell also leaves it without an instrument in its data, which is how
  // TargetAt tells this row from a position.
  rows.At(total, 0) = TableCell{"TOTAL"};
  rows.SetText(total, 5, TotalNumber(unrealised, 2));
  rows.SetText(total, 6, TotalNumber(realised, 2));
  // Adds up the two totals beside it and not the TOTALPL values of the rows.
  rows.SetText(total, 11, TotalNumber(unrealised + realised, 2));
  rows.PaintRow(total, kGrey);
}

// A position has no ticket, so it is found by instrument and side together: one instrument can
// have both a buy and a sell row. The first match is taken.
std::optional<PositionRows::Target> PositionRows::TargetAt(int row, const OleDateTime& now,
                                                           const InstrumentInfo& info) const {
  if (row <= 0 || row >= rows.RowCount()) return std::nullopt;
  const int instrument = static_cast<int>(rows.At(row, 0).data);
  if (instrument == 0) return std::nullopt;  // the TOTAL row
  const bool buy = StartsWith(rows.Text(row, 1), 'B') || StartsWith(rows.Text(row, 1), 'b');
  for (std::size_t i = 0; i < instruments.size(); ++i) {
    if (instruments[i] != instrument || (buyFlags[i] != 0) != buy) continue;
    Target target;
    target.instrument = instrument;
    target.buy = buy;
    StopLimitForm& form = target.form;
    form.currency = info.Label(instrument);
    form.digits = DigitsOf(info, instrument);
    form.trailing = trailModes[i] == 2;
    // A trailing stop travels as its distance; the shown "T" + peak is no
    // stop the server could take back.
    if (trailModes[i] != 0)
      form.SetStopDistance(stopDistances[i]);
    else
      form.stop = ShownCell(rows.Text(row, 7), form.digits);
    form.limit = ShownCell(rows.Text(row, 9), form.digits);
    form.goodTill = false;
    form.expiry = now;
    form.active = activeFlags[i] != 0;
    form.group = groupTexts[i];
    // Has to come after the levels, the trailing flag and the decimals are set: it fills only a
    // level that is still empty and formats it with form.digits.
    FillFromTrades(form, instrument, buy);
    return target;
  }
  return std::nullopt;
}

// Until this has been called, `trades` is empty as an optional, and the notes speak of every trade
// of the position. After a table without rows the trades are known to be none, which is a
// different case: the notes are then empty.
void PositionRows::TakeTrades(const Npp_Table<QueryResponse::TRADES>& table) {
  std::vector<TradeLevels> levels;
  levels.reserve(table.size());
  for (std::uint32_t i = 0; i < table.size(); ++i) {
    const QueryResponse::TRADES& t = table.at(i);
    levels.push_back({t.ID, t.INSTRUMENT, t.SIDE != 0, t.STOP, t.LIMIT, WholePoints(t.TRAIL) != 0, t.PEAK});
  }
  trades = std::move(levels);
}

namespace {

// "№5030: 1.2550; №5034: 1.2600" for the first few trades, then how many
// more (a price may hold the chart's decimal comma).
std::string TradeList(const std::vector<std::pair<int, std::string>>& held) {
  constexpr std::size_t kNamed = 3;
  std::string list;
  for (std::size_t i = 0; i < held.size() && i < kNamed; ++i)
    list += (i == 0 ? "" : "; ") + LocalizedText("№", "No. ") + std::to_string(held[i].first) + ": " + held[i].second;
  if (held.size() > kNamed)
    list += FormatC(LocalizedText(" и еще %zu", " and %zu more").c_str(), held.size() - kNamed);
  return list;
}

// What an empty field removes: the levels `held` by the position's trades
// (none known: every trade's).
std::string EmptyLevelNote(bool stop, const std::optional<std::vector<std::pair<int, std::string>>>& held) {
  // The trades are known and none holds such a level, so an empty field removes nothing and needs
  // no note.
  if (held && held->empty()) return {};
  const std::string field = stop ? LocalizedText("Стоп", "Stop") : LocalizedText("Лимит", "Limit");
  const std::string levels = stop ? LocalizedText("стопы", "stops") : LocalizedText("лимиты", "limits");
  if (!held)
    return FormatC(LocalizedText("Поле «%s» пусто: «Применить» снимет %s всех сделок этой позиции.",
                                 "The %s field is empty: Apply removes the %s of every trade of this position.")
                       .c_str(),
                   field.c_str(), levels.c_str());
  return FormatC(LocalizedText("Поле «%s» пусто: «Применить» снимет %s сделок этой позиции (%s).",
                               "The %s field is empty: Apply removes the %s of this position's trades (%s).")
                     .c_str(),
                 field.c_str(), levels.c_str(), TradeList(*held).c_str());
}

}  // namespace

// Completes a position's form from its single trades, matched by instrument and side: it fills in
// a level that the position row leaves empty, and writes the notes on what an empty field would
// remove.
void PositionRows::FillFromTrades(StopLimitForm& form, int instrument, bool buy) const {
  if (!trades) {
    form.emptyStopNote = EmptyLevelNote(true, std::nullopt);
    form.emptyLimitNote = EmptyLevelNote(false, std::nullopt);
    return;
  }
  // The pointers lead into `trades` and are good only within this call.
  std::vector<const TradeLevels*> own;
  for (const TradeLevels& t : *trades)
    if (t.instrument == instrument && t.buy == buy) own.push_back(&t);
  std::vector<std::pair<int, std::string>> stops, limits;
  for (const TradeLevels* t : own) {
    // A trailing stop is listed by its peak, as the grids show it; a level of 0 means that the
    // trade has none and is left out.
    if (t->trailing) stops.emplace_back(t->ticket, "T" + G9(t->peak));
    else if (t->stop > 0) stops.emplace_back(t->ticket, ShownPriceText(t->stop, form.digits));
    if (t->limit > 0) limits.emplace_back(t->ticket, ShownPriceText(t->limit, form.digits));
  }
  // The one level every trade holds alike, which the row may not show.
  const auto shared = [&own](double TradeLevels::*level, bool stop) -> std::optional<double> {
    // Three trades that all have stop 1.2550 give 1.2550; if one of them has 1.2500 or no stop,
    // the result is nothing. A single trailing trade also rules out a shared stop, since its stop
    // is a distance.
    if (own.empty()) return std::nullopt;
    const double first = own.front()->*level;
    for (const TradeLevels* t : own)
      if (t->*level != first || !(first > 0) || (stop && t->trailing)) return std::nullopt;
    return first;
  };
  // Applying an empty field removes the trades' levels, so a level they all share is put into the
  // field: applying the form unchanged then keeps it. A trailing stop is left alone, because the
  // field holds a distance there.
  if (form.stop.empty() && !form.trailing)
    if (const auto stop = shared(&TradeLevels::stop, true)) form.stop = ShownPriceText(*stop, form.digits);
  if (form.limit.empty())
    if (const auto limit = shared(&TradeLevels::limit, false)) form.limit = ShownPriceText(*limit, form.digits);
  // The notes are written even when the field was just filled, as they tell what happens if the
  // user empties it.
  form.emptyStopNote = EmptyLevelNote(true, stops);
  form.emptyLimitNote = EmptyLevelNote(false, limits);
}

// One query covers the whole position, named by instrument and side. An empty stop or limit passes
// the check and is sent empty, which is the removal the notes warn of. The activation price is
// neither checked nor sent for a position.
ViewRequest PositionRows::Change(Target target) {
  ReadTyped(target.form);
  if (const auto refused = LevelRefusal({{target.form.stop, 1024}, {target.form.limit, 1025}}, NumberOrEmpty))
    return refused->notice;
  StopLimitChange change;
  change.stop = target.form.stop;
  change.limit = target.form.limit;
  change.expiry = target.form.goodTill ? target.form.expiry : NoExpiryDate();
  change.trailingStop = target.form.trailing;
  change.active = target.form.active;
  change.group = std::atoi(target.form.group.c_str());
  return std::unique_ptr<GenericQuery>(MakeSLTrailChange(target.instrument, target.buy ? 1 : 0, change));
}

LookTarget PositionRows::ChangeLook(Target target) {
  ReadTyped(target.form);
  LookTarget look;
  look.place = LookPlace::kPositions;
  // Positions have no ticket to look for, so the key is built from the instrument and the side.
  look.key = PositionKey(target.instrument, target.buy);
  look.asked.assign(look_value::kPositionCount, std::nullopt);
  // A trailing stop goes as its distance: the stop the review shows then
  // tells nothing of it.
  if (!target.form.trailing) look.asked[look_value::kSlRate] = Asked(target.form.stop);
  look.asked[look_value::kTpRate] = Asked(target.form.limit);
  look.found = FormatC(LocalizedText("Ответ брокера не получен, но в совокупной позиции С/Л %s %s уже изменен.",
                                     "The broker's answer was lost, but the S/L of %s %s is already changed in the "
                                     "position review.")
                           .c_str(),
                       target.form.currency.c_str(), target.buy ? "BUY" : "SELL");
  return look;
}

// --- open trades ---

OpenTradesRows::OpenTradesRows() {
  rows.SetRowCount(1);
  auto h = Headers({122, 176, 124, 125, 126, 127, 139, 129, 130, 0, 0, 133, 134, 135, 136, 137, 138});
  h[9] = LocalizedText("Прибыль|убыток (пункты)", "P|L points");
  h[10] = LocalizedText("Прибыль|убыток", "Total P|L $");
  rows.SetHeader(h);
}

// Fills the grid and the arrays in one pass and adds up the totals on the way. As with the pending
// orders, i runs over the table and r over the rows shown, so ActionAt has to find a trade by its
// ticket.
void OpenTradesRows::Fill(const Npp_Table<QueryResponse::TRADES>& table, const TableFilter& filter,
                          const InstrumentInfo& info, const std::function<double(int instrument)>& pips) {
  const std::size_t n = table.size();
  expiries.assign(n, OleDateTime());
  tickets.assign(n, 0);
  trailModes.assign(n, 0);
  activeFlags.assign(n, 1);
  volumes.assign(n, 0);
  stopTexts.assign(n, {});
  activationTexts.assign(n, {});
  // Counted before the filter: a table of two trades has a TOTAL row even if only one of them is
  // shown.
  hasTotal = n >= 2;
  rows.SetRowCount(1);
  rows.SetRowCount(static_cast<int>(n) + (hasTotal ? 2 : 1));
  std::optional<long long> volumeSum = 0;
  double commSum = 0, interestSum = 0, plSum = 0;
  bool plKnown = true;
  int r = 1;
  for (std::size_t i = 0; i < n; ++i) {
    const QueryResponse::TRADES& t = table.at(static_cast<std::uint32_t>(i));
    const bool buy = t.SIDE != 0;
    const std::optional<long long> volume = info.Volume(t.INSTRUMENT, t.LOTS);
    // Without its instrument in the list no rate of it can be read, nor
    // its profit counted: the numbers there are no current price.
    const bool priced = info.Knows(t.INSTRUMENT);
    // A trade dropped here enters none of the totals, and its places in the arrays keep the values
    // assigned above.
    if (!filter.AcceptsRow(t.INSTRUMENT, buy ? 1 : 0, static_cast<int>(volume.value_or(0)))) continue;
    const double pip = pips ? pips(t.INSTRUMENT) : 0;
    // Whole pips the rate moved for the trade: up for a buy, down for a
    // sell; nothing for rates whose move is no number of points, nor for
    // an instrument whose pip is not known.
    const double move = pip > 0 ? std::floor((t.OPENRATE - t.CLOSERATE) / pip + 0.5) : 0;
    // The bound of 9e18 stays below the largest long long, about 9.22e18, so the cast is defined.
    // NaN fails the comparison as well and leaves the cell empty.
    const std::string points = pip > 0 && std::fabs(move) < 9e18
                                   ? CellInt(static_cast<long long>(move) * (buy ? -1 : 1))
                                   : std::string();
    const int trail = WholePoints(t.TRAIL);
    const std::string cells[kColumns] = {
        t.ACCOUNT,
        CellInt(t.ID),
        info.Label(t.INSTRUMENT),
        buy ? "BUY" : "SELL",
        VolumeCell(volume),
        CellNumber(t.OPENRATE),
        priced ? CellNumber(t.CLOSERATE) : kUnknownCell,
        CellNumber(Charged(t.COMM)),
        CellNumber(Charged(t.INTEREST)),
        points,
        priced ? CellNumber(t.PL, 2) : kUnknownCell,
        CellDate(t.OPENTIME),
        CellTime(t.OPENTIME),
        trail != 0 ? "T" + G9(t.PEAK) : NumberText("%g", t.STOP),
        CellNumber(t.LIMIT),
        t.GID != 0 ? CellInt(t.GID) : "",
        t.REASON};
    for (int c = 0; c < kColumns; ++c) {
      rows.SetText(r, c, cells[c]);
      rows.At(r, c).background = kGridColour;
    }
    rows.At(r, 2).data = t.INSTRUMENT;
    if (t.STATUS == 4) rows.At(r, 13).background = rows.At(r, 14).background = kGrey;
    expiries[i] = t.EXPIRE;
    tickets[i] = t.ID;
    trailModes[i] = trail;
    activeFlags[i] = t.STATUS == 4 ? 0 : 1;
    volumes[i] = volume.value_or(0);
    stopTexts[i] = NumberText("%g", t.STOP);
    activationTexts[i] = NumberText("%g", t.ACTRATE);
    AddToTotal(volumeSum, volume);
    AddToTotal(commSum, Charged(t.COMM));
    AddToTotal(interestSum, Charged(t.INTEREST));
    AddToTotal(plSum, t.PL);
    // A single shown trade with an unlisted instrument makes the whole profit total unknown, as a
    // sum without it would be wrong.
    plKnown = plKnown && priced;
    ++r;
  }
  if (hasTotal) {
    // Fresh cells carry no instrument in their data, by which ActionAt recognises the TOTAL row
    // and offers nothing on it.
    for (int c = 0; c < kColumns; ++c) rows.At(r, c) = TableCell{};
    rows.SetText(r, 0, "TOTAL");
    rows.SetText(r, 4, VolumeCell(volumeSum));
    rows.SetText(r, 7, TotalNumber(commSum));
    rows.SetText(r, 8, TotalNumber(interestSum));
    rows.SetText(r, 10, plKnown ? TotalNumber(plSum, 2) : kUnknownCell);
    for (int c = 0; c <= 15; ++c) rows.At(r, c).background = kGrey;
    ++r;
  }
  rows.SetRowCount(r);
}

// The column decides what is offered: the stop, limit and group columns (13 to 15) give a change
// of the levels, every other column an order to close the trade.
std::optional<OpenTradesRows::Action> OpenTradesRows::ActionAt(int row, int column, const OleDateTime& now,
                                                               const InstrumentInfo& info) const {
  if (row <= 0 || row >= rows.RowCount() || column < 0 || column >= kColumns) return std::nullopt;
  const int instrument = static_cast<int>(rows.At(row, 2).data);
  if (instrument == 0) return std::nullopt;  // the TOTAL row
  const int ticket = std::atoi(rows.Text(row, 1).c_str());
  const auto it = std::find(tickets.begin(), tickets.end(), ticket);
  if (it == tickets.end()) return std::nullopt;
  const std::size_t i = static_cast<std::size_t>(it - tickets.begin());
  if (column >= 13 && column <= 15) {
    LevelsChange change;
    change.ticket = ticket;
    StopLimitForm& form = change.form;
    form.currency = info.Label(instrument);
    form.digits = DigitsOf(info, instrument);
    form.trailing = trailModes[i] == 2;
    // A trailing stop is a distance in points: whole, as the server gave it.
    form.stop = form.trailing ? stopTexts[i] : ShownCell(stopTexts[i], form.digits);
    form.limit = ShownCell(rows.Text(row, 14), form.digits);
    form.group = rows.Text(row, 15);
    form.active = activeFlags[i] != 0;
    form.activation = ShownCell(activationTexts[i], form.digits);
    SetExpiry(form.goodTill, form.expiry, expiries[i], now);
    return change;
  }
  // The volume comes from the array and not from the cell, which holds formatted text; it is 0
  // when the volume is unknown.
  return CloseOrder{instrument, volumes[i], StartsWith(rows.Text(row, 3), 'B'), ticket};
}

// Works as the pending orders' Change does, but by the trade's ticket and without an opening
// price. The activation price is checked here even for active levels.
ViewRequest OpenTradesRows::Change(LevelsChange levels) {
  ReadTyped(levels.form);
  if (const auto refused = LevelRefusal(
          {{levels.form.stop, 1024}, {levels.form.limit, 1025}, {levels.form.activation, 1104}}, NumberOrEmpty))
    return refused->notice;
  StopLimitChange change;
  change.stop = levels.form.stop;
  change.limit = levels.form.limit;
  change.expiry = levels.form.goodTill ? levels.form.expiry : NoExpiryDate();
  // A trailing stop needs a distance: "25" goes as trailing, while an empty text or "0" goes as a
  // plain stop.
  change.trailingStop = levels.form.trailing && std::atoi(levels.form.stop.c_str()) != 0;
  change.active = levels.form.active;
  change.group = std::atoi(levels.form.group.c_str());
  change.activationPrice = levels.form.activation;
  return std::unique_ptr<GenericQuery>(MakeSLActChange(levels.ticket, change));
}

LookTarget OpenTradesRows::ChangeLook(LevelsChange levels) {
  ReadTyped(levels.form);
  LookTarget look;
  look.place = LookPlace::kOpenTrades;
  look.key = levels.ticket;
  look.asked.assign(look_value::kTradeCount, std::nullopt);
  // Makes the same choice as Change: a distance other than 0 is looked for as the trade's trail,
  // anything else as its plain stop.
  const std::optional<double> stop = Asked(levels.form.stop);
  // A trailing stop is a distance: the trade keeps it as its trail.
  look.asked[levels.form.trailing && stop && *stop != 0 ? look_value::kTradeTrail : look_value::kTradeStop] = stop;
  look.asked[look_value::kTradeLimit] = Asked(levels.form.limit);
  look.found = FormatC(LocalizedText("Ответ брокера не получен, но в открытых позициях С/Л сделки N%d уже изменен.",
                                     "The broker's answer was lost, but the S/L of trade N%d is already changed "
                                     "among the open trades.")
                           .c_str(),
                       levels.ticket);
  return look;
}

}  // namespace trading
