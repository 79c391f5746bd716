/*
 * Tests table rows against the chosen criteria and keeps those criteria in XML. TableFilter asks
 * its parts one after another and stops at the first refusal. Save writes all the elements itself,
 * while Load passes the same parent to each part, which finds the TableFilter child and its own
 * elements by name, so names must match on both sides. Loading leaves the changed mark alone;
 * Assign sets it.
 */
#include "data/table_filter.h"

#include "data/client_data.h"
#include "foundation/localized_text.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/text/text.h"
#include "resources/string_ids.h"

namespace {

const XML_Parser::Tag* FilterElement(const XML_Parser::Tag& parent) { return parent.FindChild("TableFilter"); }

OleDateTime StartOfDay(int year, int month, int day) { return OleDateTime(year, month, day, 0, 0, 0); }
// Contains compares with <=, so a row at 23:59:59 still belongs to the day.
OleDateTime EndOfDay(int year, int month, int day) { return OleDateTime(year, month, day, 23, 59, 59); }

// "%d/%m/%y".
std::string ShortDate(const OleDateTime& date) {
  // An invalid date has no day, month and year to print, so its own Format decides the text.
  if (date.GetStatus() != OleDateTime::valid) return date.Format("%d");
  // 7 March 2008 gives 07/03/08; the remainder by 100 drops the century.
  return platform::text::FormatC("%02d/%02d/%02d", date.GetDay(), date.GetMonth(), date.GetYear() % 100);
}

void WriteDayElement(XML_Parser::Writer& writer, const char* name, const OleDateTime& date) {
  writer.BeginElement(name);
  writer.WriteIntAttribute("Y", date.GetYear());
  writer.WriteIntAttribute("M", date.GetMonth());
  writer.WriteIntAttribute("D", date.GetDay());
  writer.EndEmptyElement();
}

}  // namespace

// GetPeriodText compares from dates with this value for equality, which works because SetFromDate
// also cuts them to 00:00:00.
OleDateTime ProgramBeginningDate() { return StartOfDay(1998, 5, 22); }

// --- parts ---

void BuySellFilter::Set(bool buy, bool sell) {
  m_buy = buy;
  m_sell = sell;
  MarkChanged();
}

void BuySellFilter::Load(const XML_Parser::Tag& parent) {
  const XML_Parser::Tag* filter = FilterElement(parent);
  if (!filter) return;
  // An absent element reads 0, not the member's default of true: a TableFilter element with
  // neither buy nor sell accepts no row.
  m_buy = filter->GetInt("buy", 0) != 0;
  m_sell = filter->GetInt("sell", 0) != 0;
}

void VolumeFilter::Set(int from, int to) {
  m_from = from;
  m_to = to;
  MarkChanged();
}

void VolumeFilter::Load(const XML_Parser::Tag& parent) {
  const XML_Parser::Tag* filter = FilterElement(parent);
  if (!filter) return;
  m_from = filter->GetInt("volumefrom", 0);
  m_to = filter->GetInt("volumeto", 0);
}

// Needs ClientData at construction; a list that comes later is taken through TakeArrivedList.
InstrumentsFilter::InstrumentsFilter() { SelectAll(); }

bool InstrumentsFilter::Contains(int id) const {
  if (m_awaitsList) return true;
  // Only the lengths are compared. Two empty lists match as well (0 and 0), so every id passes
  // then.
  if (m_ids.size() == static_cast<std::size_t>(ClientData::instance().Instruments().GetCount())) return true;
  for (int held : m_ids)
    if (held == id) return true;
  return false;
}

void InstrumentsFilter::SelectAll() {
  m_ids = ClientData::instance().Instruments().Ids();
  // The flag tells "no list yet" from an empty choice made through SetIds, which refuses every id
  // once there are instruments.
  m_awaitsList = m_ids.empty();
}

bool InstrumentsFilter::TakeArrivedList() {
  // Ids that were chosen or loaded are not replaced when the list arrives.
  if (!m_awaitsList) return false;
  SelectAll();
  // SelectAll sets the flag again if the list is still empty, so this returns false and a later
  // call tries once more.
  return !m_awaitsList;
}

void InstrumentsFilter::Assign(const InstrumentsFilter& other) {
  m_ids = other.m_ids;
  // Without the flag, a copy of a waiting filter would hold no ids and look like an empty choice.
  m_awaitsList = other.m_awaitsList;
  MarkChanged();
}

void InstrumentsFilter::SetIds(std::vector<int> ids) {
  m_ids = std::move(ids);
  m_awaitsList = false;
  MarkChanged();
}

void InstrumentsFilter::Load(const XML_Parser::Tag& parent) {
  const XML_Parser::Tag* filter = FilterElement(parent);
  const XML_Parser::Tag* list = filter ? filter->FindChild("instruments") : nullptr;
  // Save omits the element while the list is awaited, so its absence keeps the present selection.
  // An element without children goes on and selects nothing.
  if (!list) return;
  m_awaitsList = false;
  m_ids.clear();
  // Every child counts, whatever its name.
  for (int i = 0; i < list->GetChildCount(); ++i) m_ids.push_back(list->GetChild(i)->ToInt(0));
}

DatePeriodFilter::DatePeriodFilter() {
  // One clock reading serves both ends, so midnight passing between them cannot put them on
  // different days.
  const OleDateTime today = OleDateTime::GetCurrentTime();
  SetFrom(today);
  SetTo(true, today);
}

DatePeriodFilter::DatePeriodFilter(const OleDateTime& from, const OleDateTime& to, bool tillToday) {
  SetFrom(from);
  SetTo(tillToday, to);
}

void DatePeriodFilter::SetFrom(const OleDateTime& from) { SetFromDate(from.GetYear(), from.GetMonth(), from.GetDay()); }

void DatePeriodFilter::SetFromDate(int year, int month, int day) { m_from = StartOfDay(year, month, day); }

void DatePeriodFilter::SetTo(bool tillToday, const OleDateTime& to) {
  SetToDate(tillToday, to.GetYear(), to.GetMonth(), to.GetDay());
}

void DatePeriodFilter::SetToDate(bool tillToday, int year, int month, int day) {
  // The date is stored even with till today set, but GetTo and SamePeriod then ignore it.
  m_tillToday = tillToday;
  m_to = EndOfDay(year, month, day);
}

OleDateTime DatePeriodFilter::GetTo(const OleDateTime& now) const {
  if (!m_tillToday) return m_to;
  return EndOfDay(now.GetYear(), now.GetMonth(), now.GetDay());
}

bool DatePeriodFilter::Contains(const OleDateTime& when, const OleDateTime& now) const {
  // The time of day counts: with a to date of 1 December, a row at 2 December 00:00:00 is out.
  return m_from.GetDays() <= when.GetDays() && when.GetDays() <= GetTo(now).GetDays();
}

void DatePeriodFilter::Assign(const DatePeriodFilter& other) {
  m_from = other.m_from;
  m_to = other.m_to;
  m_tillToday = other.m_tillToday;
  MarkChanged();
}

void DatePeriodFilter::Load(const XML_Parser::Tag& parent) {
  const XML_Parser::Tag* filter = FilterElement(parent);
  const XML_Parser::Tag* period = filter ? filter->FindChild("DatePeriod") : nullptr;
  if (!period) return;
  // A missing element or attribute reads 0, which makes the date invalid.
  const auto part = [period](const char* element, const char* attribute) {
    const XML_Parser::Tag* date = period->FindChild(element);
    return date ? date->GetIntAttribute(attribute) : 0;
  };
  SetFromDate(part("datefrom", "Y"), part("datefrom", "M"), part("datefrom", "D"));
  SetToDate(period->GetInt("isTillToday", 0) != 0, part("dateto", "Y"), part("dateto", "M"), part("dateto", "D"));
}

std::string DatePeriodFilter::GetPeriodText() const {
  // The beginning date stands for "from the beginning" (the filter dialog's
  // "С начала"), not for a day of 1998 the user chose.
  const std::string from = m_from == ProgramBeginningDate() ? LocalizedText("с начала", "from the beginning")
                                                             : LocalizedText("с ", "from ") + ShortDate(m_from);
  std::string text = from + LocalizedText(" - по ", " - to ");
  // While till today is set, m_to may hold an earlier day, so the word is shown instead.
  return text + (m_tillToday ? RuResString(IDS_TODAY).GetText() : ShortDate(m_to));
}

bool DatePeriodFilter::SamePeriod(const DatePeriodFilter& other) const {
  if (m_from != other.m_from || m_tillToday != other.m_tillToday) return false;
  // Two till today filters with the same from date match even if one stores 1 December and the
  // other 2 December.
  return m_tillToday || m_to == other.m_to;
}

// --- the filter ---

bool TableFilter::Accepts(int instrumentId, int side, int volume, const OleDateTime& when) const {
  // The period comes last, so the clock is read only for rows that pass the other tests.
  return AcceptsRow(instrumentId, side, volume) && m_period.Contains(when);
}

bool TableFilter::AcceptsRow(int instrumentId, int side, int volume) const {
  return m_instruments.Contains(instrumentId) && m_buySell.Accepts(side) && m_volume.Accepts(volume);
}

// Goes through the parts' Assign because operator= would also copy the other filter's changed
// marks.
void TableFilter::Assign(const TableFilter& other) {
  m_buySell.Assign(other.m_buySell);
  m_volume.Assign(other.m_volume);
  m_instruments.Assign(other.m_instruments);
  m_period.Assign(other.m_period);
  MarkChanged();
}

void TableFilter::Save(XML_Parser::Writer& writer) const {
  writer.OpenElement("TableFilter");
  writer.WriteIntElement("buy", m_buySell.Buy() ? 1 : 0);
  writer.WriteIntElement("sell", m_buySell.Sell() ? 1 : 0);
  writer.WriteIntElement("volumefrom", m_volume.From());
  writer.WriteIntElement("volumeto", m_volume.To());
  // No ids yet: left out, the filter reads back as every instrument.
  if (!m_instruments.AwaitsList()) {
    writer.OpenElement("instruments");
    for (int id : m_instruments.Ids()) writer.WriteIntElement("instrument", id);
    writer.CloseElement("instruments");
  }
  writer.OpenElement("DatePeriod");
  writer.WriteIntElement("isTillToday", m_period.IsTillToday() ? 1 : 0);
  WriteDayElement(writer, "datefrom", m_period.GetFrom());
  // The to date as it reads now: the current day while till today is set.
  WriteDayElement(writer, "dateto", m_period.GetTo());
  writer.CloseElement("DatePeriod");
  writer.CloseElement("TableFilter");
}

// Parts load independently: a missing instruments or DatePeriod element keeps that part's values,
// while missing buy, sell or volume elements read 0.
void TableFilter::Load(const XML_Parser::Tag& parent) {
  m_buySell.Load(parent);
  m_volume.Load(parent);
  m_instruments.Load(parent);
  m_period.Load(parent);
}
