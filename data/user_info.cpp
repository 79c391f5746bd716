/*
 * Copies the server's registration record into the client's form fields, pairing each source name
 * with the form's own by plain assignment; a field added to both structs has to be paired here by
 * hand, or it keeps its old value.
 */
#include "data/user_info.h"

#include "data/records_account.h"

void UserInfo::CopyFromServer(const QueryResponse::GET_USER_INFO& r) {
  userId = r.id;
  birthDate = r.birthdate;
  foreignCountry = r.country;
  formDate = r.date;
  fullName = r.orgname;
  organisationType = r.orgtype;
  passportNumber = r.paspno;
  passportIssuer = r.paspwho;
  passportSeries = r.paspseria;
  passportDate = r.paspwhen;
  russianCitizen = r.isrussian;
  city = r.city;
  country = r.pcountry;
  postalCode = r.pindex;
  region = r.area;
  address = r.street;
  login = r.name;
  firstName = r.fname;
  middleName = r.mname;
  lastName = r.lname;
  phone = r.aphone;
  email = r.email;
  bankBik = r.bik;
  bankName = r.bname;
  bankInn = r.inn;
  paymentRoute = r.kassa;
  correspondentAccount = r.ks;
  settlementAccount = r.ls;
  recipient = r.bpoluch;
}
