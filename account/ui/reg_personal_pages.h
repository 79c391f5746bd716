#pragma once
// The application page of the real-account registration (dialog 262) and
// its two sub-pages: the bank details for payouts (235) and the postal
// address (263). The pages keep their values between runs.
#include <string>

#include "account/ui/reg_dialog.h"

class QCheckBox;
class QLabel;
class QRadioButton;

namespace account {

class Dlg_RegAccountData : public CRegFormDlgBase {
  Q_OBJECT
 public:
  explicit Dlg_RegAccountData(QWidget* parent = nullptr);

  int m_route = 0;  // 0 bank account, 1 cashier's office, 2 purse
  std::string m_purse, m_bankName, m_bankInn, m_bik, m_corrAccount, m_settlementAccount;
  std::string m_recipientName, m_clientAccount, m_clientBank;
  // The three recipient lines joined by "\n\r".
  std::string m_recipient;

 protected:
  void OnInitDialog() override;
  void accept() override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool Exchange();
  void ReadRoute();

  QRadioButton* m_viaBank;
  QRadioButton* m_viaCash;
  QRadioButton* m_viaPurse;
};

class Dlg_RegPostalAddressPage : public CRegFormDlgBase {
  Q_OBJECT
 public:
  explicit Dlg_RegPostalAddressPage(QWidget* parent = nullptr);
  std::string m_address, m_city, m_region, m_country, m_postalCode;

 protected:
  void OnInitDialog() override;
  void accept() override;
};

class Dlg_RegPersonalData : public CRegFormDlgBase {
  Q_OBJECT
 public:
  explicit Dlg_RegPersonalData(QWidget* parent = nullptr);

  int m_orgType = 0;  // 0..3 in the order of the radio buttons
  std::string m_fullName, m_passportSeries, m_passportNumber, m_passportIssuer, m_otherCountry;
  OleDateTime m_birthDate = EpochLocal();
  OleDateTime m_passportDate = EpochLocal();
  int m_citizen = 1;
  int m_signature = 0;
  Dlg_RegAccountData m_accountPage;
  Dlg_RegPostalAddressPage m_postalPage;

 protected:
  void OnInitDialog() override;
  void OnCancel() override;

 private:
  bool Exchange(bool save);
  void OnForward();
  void OnPostal();

  QRadioButton* m_org[4];
  QRadioButton* m_citizenYes;
  QRadioButton* m_citizenNo;
  QCheckBox* m_signatureBox;
  OptionalDateEdit* m_birthEdit;
  OptionalDateEdit* m_passportEdit;
  QLabel* m_changeNote;
};

}  // namespace account
