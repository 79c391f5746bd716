// The connection settings from the keyboard: a server's address or port
// typed wrong and OK pressed is refused by a box, the dialog stays with the
// field holding what was typed and the keyboard back in it, and nothing is
// taken; the settings file the login writes after it keeps the servers it
// held, so the next start finds both. A good address is taken and written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "platform/ui/dialogs.h"
#include "protocol/proxy_settings.h"
#include "shell/core/app_profile.h"
#include "shell/core/login_loop.h"
#include "shell/ui/dlg_connection_settings.h"
#include "tests/support/offline_terminal.h"
#include "tests/support/test_support.h"

namespace {

ServerSettings Saved() {
  ServerSettings servers;
  servers.addresses = {"10.0.0.1", "10.0.0.2"};
  servers.ports = {2001, 443};
  return servers;
}

struct Typed {
  const char* field;  // the control's id
  const char* text;   // typed into the emptied field
  const char* box;    // how the box's text begins; null: accepted
};

}  // namespace

TEST(ConnectionSettingsDialog, AFieldTypedWrongIsRefusedWhereItIsTypedAndTheFileKeepsItsServers) {
  const Typed cases[] = {
      {"1123", "43", "Неправильный адрес дополнительного сервера: «43»."},
      {"1123", "10.0.0.", "Неправильный адрес дополнительного сервера: «10.0.0.»."},
      {"1123", "", "Не указан адрес дополнительного сервера."},
      {"1098", "10.1", "Неправильный адрес основного сервера: «10.1»."},
      {"1252", "0", "Неправильный номер порта основного сервера: «0»."},
      {"1253", "", "Не указан порт дополнительного сервера."},
      {"1253", "44x", "Неправильный номер порта дополнительного сервера: «44x»."},
      {"1253", "70000", "Неправильный номер порта дополнительного сервера: «70000»."},
      {"1123", "10.0.0.9", nullptr},
      {"1253", "2002", nullptr},
  };
  const ProxySettings proxyBefore = ProxySettings::Current();
  for (const Typed& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " \"" + c.text + "\"");
    testsupport::ScopedHome home;
    ASSERT_TRUE(WriteProfile(Saved(), ProxySettings()));
    ServerSettings servers;
    ProxySettings proxy;
    ReadProfile(servers, proxy);
    auto boxes = std::make_shared<platform::ui::ScriptedDialogs>();
    const auto previousBoxes = platform::ui::SetDialogHandler(boxes);

    Dlg_ConnectionSettings dialog;
    dialog.SetBlockingRunner([](const std::function<void()>& work) { work(); });
    dialog.SetServers(servers);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* field = dialog.findChild<QLineEdit*>(c.field);
    ASSERT_TRUE(field);
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, c.text);
    ASSERT_EQ(field->text(), c.text);
    // On to OK and press it, the keys leaving the field.
    auto* ok = dialog.findChild<QPushButton*>("1");
    ASSERT_TRUE(ok);
    ok->setFocus();
    QTest::keyClick(ok, Qt::Key_Space);

    const auto records = boxes->Records();
    if (c.box) {
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0].caption, "Настройка соединения");
      EXPECT_EQ(records[0].text.rfind(c.box, 0), 0u) << records[0].text;
      EXPECT_EQ(records[0].kind, platform::ui::NoticeKind::Error);
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_NE(dialog.result(), QDialog::Accepted);
      EXPECT_EQ(QApplication::focusWidget(), field);
      EXPECT_EQ(field->text(), c.text);
      EXPECT_FALSE(field->hasSelectedText());
      QTest::keyClick(field, Qt::Key_Escape);
    } else {
      EXPECT_TRUE(records.empty()) << records[0].text;
    }
    EXPECT_FALSE(dialog.isVisible());
    // The login takes the dialog's servers only after OK, and writes what
    // it holds after the logon.
    const ServerSettings written = dialog.result() == QDialog::Accepted ? dialog.Servers() : servers;
    ASSERT_TRUE(WriteProfile(written, ProxySettings()));
    const std::string file = testsupport::ReadFile(ProfileFile());
    if (c.box) {
      EXPECT_EQ(dialog.result(), QDialog::Rejected);
      for (const char* line : {"ip main=10.0.0.1\r\n", "ip res=10.0.0.2\r\n", "port main=2001\r\n",
                               "port res=443\r\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line << " in\n" << file;
    } else {
      ASSERT_EQ(dialog.result(), QDialog::Accepted);
      const std::string line = std::string(c.field == std::string("1123") ? "ip res=" : "port res=") + c.text + "\r\n";
      EXPECT_NE(file.find(line), std::string::npos) << line << " in\n" << file;
    }
    // The next start finds both servers in its own file.
    EXPECT_EQ(RepairProfileFile(), std::nullopt);
    platform::ui::SetDialogHandler(previousBoxes);
  }
  ProxySettings::SetCurrent(proxyBefore);
}

// The proxy a settings file holds is the one the terminal starts with: the
// connection settings show it, and the settings the logon writes back keep
// it (the run used to start without it and write the empty proxy over it).
TEST(ConnectionSettingsDialog, TheProxyOfTheSettingsFileIsTheRunsAndTheLogonKeepsIt) {
  const ProxySettings proxyBefore = ProxySettings::Current();
  ProxySettings::SetCurrent(ProxySettings());
  test_support::OfflineTerminal terminal("corvant_proxy");
  testsupport::WriteFile(terminal.home / "Velmora.ini",
                         "[system]\r\nip main=10.0.0.1\r\nip res=10.0.0.2\r\nport main=2001\r\nport res=443\r\n"
                         "[proxy]\r\nis On=1\r\naddr=192.168.1.9\r\nport=3128\r\nlogin=user\r\npassword=secret\r\n");
  ASSERT_TRUE(terminal.Start());
  const ProxySettings current = ProxySettings::Current();
  EXPECT_TRUE(current.GetUseProxy());
  EXPECT_EQ(current.GetAddressText(), "192.168.1.9");
  EXPECT_EQ(current.GetPort(), 3128);
  EXPECT_EQ(current.GetLogin(), "user");
  EXPECT_EQ(current.GetPassword(), "secret");
  LoginSteps::Real().writeProfile(terminal.app->Servers());
  const std::string file = testsupport::ReadFile(terminal.home / "Velmora.ini");
  for (const char* line : {"is On=1\r\n", "addr=192.168.1.9\r\n", "port=3128\r\n", "login=user\r\n", "password=secret\r\n"})
    EXPECT_NE(file.find(line), std::string::npos) << line << " in\n" << file;
  terminal.End();
  ProxySettings::SetCurrent(proxyBefore);
}
