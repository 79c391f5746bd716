#pragma once
// TableFilter: the row filter of the table views: a set of instruments,
// buy and/or sell, a volume range and a date period. It is part of the
// views' task parameters (TableParams), so it is saved with the screen, and
// its date period also gives the table tasks the date range of their query.
//
// XML element "TableFilter": "buy", "sell", "volumefrom", "volumeto",
// "instruments" (one "instrument" per id) and "DatePeriod" ("isTillToday",
// then the empty elements "datefrom" and "dateto" with the attributes Y, M,
// D). Dates have day resolution: the from date is 00:00:00 of its day, the
// to date 23:59:59 of its.
//
// A filter belongs to one thread at a time; every task key carries its own
// copy. Nothing here changes when it is read.
#include <string>
#include <vector>

#include "foundation/ole_date_time.h"

namespace XML_Parser {
class Tag;
class Writer;
}  // namespace XML_Parser

// The base of the filter and its parts.
class TableFilterPart {
 public:
  virtual ~TableFilterPart() = default;
  // Reads this part from the "TableFilter" child of `parent` (the task
  // parameters' element); nothing when there is no such child.
  virtual void Load(const XML_Parser::Tag& parent) = 0;
  // Set by the assignments (the filter dialog's changes); informative only.
  bool IsChanged() const { return m_changed; }

 protected:
  TableFilterPart() = default;
  TableFilterPart(const TableFilterPart&) = default;
  TableFilterPart& operator=(const TableFilterPart&) = default;
  void MarkChanged() { m_changed = true; }

 private:
  bool m_changed = false;
};

class BuySellFilter : public TableFilterPart {
 public:
  // side: the record's buy/sell flag, non-zero for buy.
  bool Accepts(int side) const { return (m_buy && side != 0) || (m_sell && side == 0); }
  void Set(bool buy, bool sell);
  void Assign(const BuySellFilter& other) { Set(other.m_buy, other.m_sell); }
  void Load(const XML_Parser::Tag& parent) override;

  bool Buy() const { return m_buy; }
  bool Sell() const { return m_sell; }

 private:
  bool m_buy = true;
  bool m_sell = true;
};

class VolumeFilter : public TableFilterPart {
 public:
  // A to of 0 means no limit.
  bool Accepts(int volume) const { return m_to == 0 || (m_from <= volume && volume <= m_to); }
  void Set(int from, int to);
  void Assign(const VolumeFilter& other) { Set(other.m_from, other.m_to); }
  void Load(const XML_Parser::Tag& parent) override;

  int From() const { return m_from; }
  int To() const { return m_to; }

 private:
  int m_from = 0;
  int m_to = 0;
};

class InstrumentsFilter : public TableFilterPart {
 public:
  // Every instrument of the instruments list, in list order. Made while
  // the program knows no list (a start that got none), it stands for every
  // instrument of the list to come (AwaitsList).
  InstrumentsFilter();

  // A list as long as the instruments list stands for every instrument,
  // whatever ids it holds; otherwise the id must be in it. A filter that
  // awaits the list takes every id.
  bool Contains(int id) const;
  // Every instrument of the list now; one that awaits the list goes on
  // awaiting it while there is none.
  void SelectAll();
  void Assign(const InstrumentsFilter& other);
  // The ids chosen in the filter dialog, in its order.
  void SetIds(std::vector<int> ids);
  void Load(const XML_Parser::Tag& parent) override;

  const std::vector<int>& Ids() const { return m_ids; }
  // Made for every instrument before any list was known, and neither read
  // from a file nor chosen since: it names no ids yet, and its element
  // leaves them out, so that a screen saved meanwhile reads back as every
  // instrument rather than as none.
  bool AwaitsList() const { return m_awaitsList; }
  // A filter that awaits the list takes every instrument of the list the
  // program has now; true when it did (the list came).
  bool TakeArrivedList();

 private:
  std::vector<int> m_ids;
  bool m_awaitsList = false;
};

class DatePeriodFilter : public TableFilterPart {
 public:
  // Today 00:00:00 to today 23:59:59, till today.
  DatePeriodFilter();
  // SetFrom (from), SetTo (tillToday, to).
  DatePeriodFilter(const OleDateTime& from, const OleDateTime& to, bool tillToday);

  // The same day at 00:00:00 (an invalid date stays invalid).
  void SetFrom(const OleDateTime& from);
  void SetFromDate(int year, int month, int day);
  // The same day at 23:59:59.
  void SetTo(bool tillToday, const OleDateTime& to);
  void SetToDate(bool tillToday, int year, int month, int day);

  OleDateTime GetFrom() const { return m_from; }
  // The to date; while till today is set, the end of the current day (so a
  // view left open over midnight takes the new day's records).
  OleDateTime GetTo() const { return GetTo(OleDateTime::GetCurrentTime()); }
  OleDateTime GetTo(const OleDateTime& now) const;
  // GetFrom <= when <= GetTo.
  bool Contains(const OleDateTime& when) const { return Contains(when, OleDateTime::GetCurrentTime()); }
  bool Contains(const OleDateTime& when, const OleDateTime& now) const;
  bool IsTillToday() const { return m_tillToday; }
  void Assign(const DatePeriodFilter& other);
  void Load(const XML_Parser::Tag& parent) override;

  // "с 01/12/08 - по сегодня", or the to date in place of "сегодня".
  std::string GetPeriodText() const;

  // The rule by which table tasks are shared: equal from dates, equal till
  // today flags and, unless till today, equal to dates.
  bool SamePeriod(const DatePeriodFilter& other) const;

 private:
  OleDateTime m_from;
  OleDateTime m_to;
  bool m_tillToday = true;
};

class TableFilter : public TableFilterPart {
 public:
  TableFilter() = default;

  // Instruments, buy/sell, volume and date period, in that order.
  bool Accepts(int instrumentId, int side, int volume, const OleDateTime& when) const;
  // The first three tests only (views without a date period).
  bool AcceptsRow(int instrumentId, int side, int volume) const;

  // Every part takes the other's values and is marked changed.
  void Assign(const TableFilter& other);
  void Save(XML_Parser::Writer& writer) const;
  // Each part from the "TableFilter" child of `parent`.
  void Load(const XML_Parser::Tag& parent) override;

  BuySellFilter& BuySell() { return m_buySell; }
  const BuySellFilter& BuySell() const { return m_buySell; }
  VolumeFilter& Volume() { return m_volume; }
  const VolumeFilter& Volume() const { return m_volume; }
  InstrumentsFilter& Instruments() { return m_instruments; }
  const InstrumentsFilter& Instruments() const { return m_instruments; }
  DatePeriodFilter& Period() { return m_period; }
  const DatePeriodFilter& Period() const { return m_period; }

 private:
  BuySellFilter m_buySell;
  VolumeFilter m_volume;
  InstrumentsFilter m_instruments;
  DatePeriodFilter m_period;
};

// 22 May 1998 00:00:00: the program's beginning date (the filter dialog's
// "from the beginning", the pending orders' default from date).
OleDateTime ProgramBeginningDate();
