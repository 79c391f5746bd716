// The connection settings from the keyboard: a server's address or port
// typed wrong and OK pressed is refused by a box, the dialog stays with the
// field holding what was typed and the keyboard back in it, and nothing is
// taken; the settings file the login writes after it keeps the servers it
// held, so the next start finds both. A good address is taken and written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/ui/dialogs.h"
#include "protocol/proxy_settings.h"
#include "shell/core/app_profile.h"
#include "shell/core/login_loop.h"
#include "shell/ui/dlg_connection_settings.h"
#include "tests/support/offline_terminal.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_window_watch.h"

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

// A proxy given by its name is looked up on OK on a worker, under a window
// that has the keys while the windows paint: the address found is taken;
// Esc ends the look-up without a box (no address was found wrong), the
// dialog stays with the keys back in the proxy's address, nothing stored.
TEST(ConnectionSettingsDialog, TheProxysNameIsLookedUpBehindAWindowThatEscEnds) {
  const ProxySettings proxyBefore = ProxySettings::Current();
  const struct {
    const char* name;
    bool esc;
  } cases[] = {{"found", false}, {"Esc on the window", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProxySettings::SetCurrent(ProxySettings());
    auto boxes = std::make_shared<platform::ui::ScriptedDialogs>();
    const auto previousBoxes = platform::ui::SetDialogHandler(boxes);
    Dlg_ConnectionSettings dialog;
    dialog.SetServers(Saved());
    std::atomic<bool> asked{false};
    std::atomic<bool> released{false};
    std::string lookedUp;
    dialog.SetNameLookup([&](const std::string& host, const std::function<bool()>& cancelled) {
      lookedUp = host;
      asked = true;
      while (!released && !cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return cancelled() ? 0xFFFFFFFFu : 0x0A000009u;
    });
    dialog.show();
    dialog.findChild<QCheckBox*>("1216")->setChecked(true);
    dialog.findChild<QLineEdit*>("1124")->setText("proxy.example");
    dialog.findChild<QLineEdit*>("1215")->setText("3128");
    const auto release = [&released](platform::qt::WaitWindow&) { released = true; };
    testsupport::WaitWindowWatch watch([&asked] { return asked.load(); },
                                       c.esc ? std::function<void(platform::qt::WaitWindow&)>(
                                                   &testsupport::WaitWindowWatch::PressEsc)
                                             : release);
    watch.giveUp = [&released] { released = true; };
    dialog.findChild<QPushButton*>("1")->click();
    EXPECT_FALSE(watch.forced) << "no live wait window in time";
    EXPECT_EQ(watch.title, "Прокси");
    EXPECT_TRUE(watch.hadTheKeys);
    EXPECT_TRUE(watch.painted);
    EXPECT_EQ(lookedUp, "proxy.example");
    EXPECT_TRUE(boxes->Records().empty());
    if (c.esc) {
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_NE(dialog.result(), QDialog::Accepted);
      EXPECT_EQ(dialog.focusWidget(), dialog.findChild<QLineEdit*>("1124"));
      EXPECT_FALSE(ProxySettings::Current().GetUseProxy());
    } else {
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_TRUE(ProxySettings::Current().GetUseProxy());
      EXPECT_EQ(ProxySettings::Current().GetAddressText(), "10.0.0.9");
      EXPECT_EQ(ProxySettings::Current().GetPort(), 3128);
    }
    released = true;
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
