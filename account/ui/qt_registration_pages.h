#pragma once
// The registration flows' pages as the real dialogs: the type question,
// the demo form, and the wizard's application, agreement and questionnaire
// pages, all kept for the whole attempt so a refusal reopens them filled.
#include <memory>

#include "account/ui/reg_agreement_pages.h"
#include "account/ui/reg_personal_pages.h"
#include "account/ui/reg_type_dialogs.h"
#include "shell/core/registration.h"

namespace account {

class QtRegistrationPages : public RegistrationPages {
 public:
  QtRegistrationPages();
  Kind ChooseKind() override;
  int RunWizardPage(int index) override;
  RealAccountForm ReadRealForm() override;
  bool RunDemoForm(DemoAccountForm& form) override;
  void RunRequest(const std::function<void()>& request) override;
  // Under the "Downloading..." window, which Esc ends.
  void RunDownload(const std::function<void(const std::function<bool()>& cancelled)>& download) override;

  Dlg_RegistrationType& TypePage() { return m_type; }
  Dlg_OnlineRegistration& DemoPage() { return m_demo; }
  Dlg_RegPersonalData& PersonalPage() { return m_personal; }
  Dlg_RegAgreement& AgreementPage() { return m_agreement; }
  Dlg_RegQuestionnaire& Questionnaire() { return m_questionnaire; }

 private:
  Dlg_RegistrationType m_type;
  Dlg_OnlineRegistration m_demo;
  Dlg_RegPersonalData m_personal;
  Dlg_RegAgreement m_agreement;
  Dlg_RegQuestionnaire m_questionnaire{false};
};

}  // namespace account
