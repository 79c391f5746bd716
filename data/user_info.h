#pragma once
// The client's registration data: names, passport, postal and bank details,
// payment route, login and the two passwords. The server's copy arrives as
// query 117 (QueryResponse::GET_USER_INFO); the registration forms fill the
// same fields from what the user typed. Passwords are never logged or
// dumped.
#include <cstdint>
#include <string>

#include "foundation/ole_date_time.h"

namespace QueryResponse {
struct GET_USER_INFO;
}

struct UserInfo {
  // A date nobody has given yet: formats as the empty text.
  static OleDateTime EmptyDate() {
    OleDateTime date;
    date.SetStatus(OleDateTime::null);
    return date;
  }

  // A date as the pages show it: the server sends 0 (the first day of the
  // date count, 30/12/1899) for a date nobody gave, which shows as an empty
  // field.
  static OleDateTime Shown(const OleDateTime& date) {
    return date.GetStatus() == OleDateTime::valid && date.GetDays() == 0 ? EmptyDate() : date;
  }

  // The request constant of a real-account registration (sent last in
  // query 1002), set when the real-account form is copied.
  static constexpr std::int32_t kRealAccountRequest = 10;

  std::int32_t userId = 0;
  std::int32_t requestConstant = 0;
  OleDateTime birthDate = EmptyDate();  // registration or birth date
  std::string foreignCountry;                       // citizenship when not Russian
  OleDateTime formDate = EmptyDate();     // date of the application
  std::string fullName;                             // full name or organisation name
  // 0 private person, 1 entrepreneur, 2 limited company, 3 corporation.
  std::int32_t organisationType = 0;
  std::string passportNumber;
  std::string passportIssuer;
  std::string passportSeries;
  OleDateTime passportDate = EmptyDate();
  std::int32_t russianCitizen = 0;
  std::string city;
  std::string country;  // postal country
  std::string postalCode;
  std::string region;
  std::string address;
  std::string phonePassword;
  std::string onlinePassword;  // the password of the program's login
  std::string login;
  std::string firstName;
  std::string middleName;
  std::string lastName;
  std::string phone;
  std::string email;
  std::string bankBik;
  std::string bankName;
  std::string bankInn;
  // 0 bank account, 1 cashier's office, 2 WebMoney or Yandex purse.
  std::int32_t paymentRoute = 0;
  std::string correspondentAccount;
  std::string settlementAccount;  // settlement account or purse number
  std::string recipient;

  // Takes every field the server's record carries; the request constant
  // and the two passwords stay as they are.
  void CopyFromServer(const QueryResponse::GET_USER_INFO& record);
};
