#pragma once
// "Настройки Фильтра": edits a copy of a table view's filter (instruments,
// buy/sell, volume, date period); the caller takes the copy after OK. And
// the small date picker it opens from its calendar buttons.
#include <QDate>
#include <QDialog>
#include <functional>

#include "data/table_filter.h"

class QCalendarWidget;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

// "Выбор даты": a day clicked twice in a row (also across openings)
// confirms it.
class Npp_CalenderDlg : public QDialog {
  Q_OBJECT
 public:
  Npp_CalenderDlg(const QDate& date, const QPoint& at, QWidget* parent = nullptr);
  QDate Date() const { return m_date; }
  QCalendarWidget* Calendar() const { return m_calendar; }
  // Forgets the last day chosen (tests start afresh).
  static void ResetLastChosen();

 private:
  void OnClicked(const QDate& day);
  QCalendarWidget* m_calendar;
  QDate m_date;
};

class Npp_TableFilterDlg : public QDialog {
  Q_OBJECT
 public:
  // Sections the hide mask hides.
  enum Hide { kHideInstruments = 1, kHideVolume = 2, kHideBuySell = 4, kHideDates = 8 };

  Npp_TableFilterDlg(const std::string& view_title, int hide_mask, const TableFilter& filter,
                     QWidget* parent = nullptr);
  // The edited copy (after OK).
  const TableFilter& Filter() const { return m_filter; }

  // Today's date (tests fix it).
  void SetToday(std::function<QDate()> today);
  // How the date picker is run: the chosen date, or an invalid one when
  // cancelled (the probe scripts it).
  using DatePicker = std::function<QDate(const QDate& shown, const QPoint& at)>;
  void SetDatePicker(DatePicker picker) { m_picker = std::move(picker); }

  void accept() override;

 private:
  void OnTillToday();
  void OnFromBeginning();
  void PickDate(QPushButton* button, QDateEdit* target, QDateEdit* other, bool target_is_from);
  void StepVolume(bool from, int change);
  void ShowDates();

  TableFilter m_filter;
  std::function<QDate()> m_today;
  DatePicker m_picker;
  QListWidget* m_instruments;
  QDateEdit* m_from;
  QDateEdit* m_to;
  QPushButton* m_fromButton;
  QPushButton* m_toButton;
  QCheckBox* m_tillToday;
  QCheckBox* m_fromBeginning;
  QCheckBox* m_buy;
  QCheckBox* m_sell;
  QLineEdit* m_volumeFrom;
  QLineEdit* m_volumeTo;
};
