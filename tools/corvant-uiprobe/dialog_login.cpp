// corvant-uiprobe dialog login|connection|cant-connect|connecting: the
// login dialog and the connection settings, with what they give back after
// OK, and the windows of a failed and of a running connection.
#include <cstdio>

#include "platform/text/text.h"
#include "protocol/proxy_settings.h"
#include "shell/core/update_files.h"
#include "shell/ui/dlg_connection_settings.h"
#include "shell/ui/dlg_login.h"
#include "shell/ui/login_windows.h"
#include "account/ui/account_commands.h"
#include "tools/corvant-uiprobe/dialog_nouns.h"

namespace uiprobe {
namespace {

// Starts from built-in defaults, main server at index 0 and reserve at 1, and lets --main and
// --reserve replace them one by one.
ServerSettings Servers(const Args& args) {
  ServerSettings s{{"10.0.0.1", "10.0.0.2"}, {2001, 443}};
  const auto parse = [&](const char* option, int i) {
    const std::string v = Option(args, option);
    const auto colon = v.rfind(':');
    // A missing option and a text without a colon end here alike, keeping that server's default
    // address and port. With "host:8443" for --main, addresses[0] becomes "host" and ports[0]
    // 8443.
    if (colon == std::string::npos) return;
    s.addresses[i] = v.substr(0, colon);
    s.ports[i] = static_cast<std::uint32_t>(platform::text::AtoI(v.substr(colon + 1)));
  };
  parse("--main", 0);
  parse("--reserve", 1);
  return s;
}

void PrintServers(const ServerSettings& s) {
  std::printf("servers=%s:%u,%s:%u\n", s.addresses[0].c_str(), s.ports[0], s.addresses[1].c_str(), s.ports[1]);
}

int RunLogin(Session& session) {
  LoginForm form;
  form.login = Option(session.args(), "--login");
  form.mode = static_cast<int>(IntOption(session.args(), "--mode", 0));
  form.offline = HasFlag(session.args(), "--offline");
  form.servers = Servers(session.args());
  account::InstallAccountCommands();  // as the terminal does at its start
  auto* dialog = new Dlg_Login(form);
  // Set before Present, so the dialog already has the answer when it is shown and its steps run.
  dialog->SetRegistrationAvailable(QtLoginDialogs::RegistrationAvailable());
  const int rc = session.Present(dialog);
  if (dialog->result() == QDialog::Accepted) {
    // A reference into the dialog, so all printing from it has to come before the delete below.
    const LoginForm& f = dialog->Form();
    std::printf("result=ok login=%s mode=%d remember=%d offline=%d register=%d\n", f.login.c_str(), f.mode,
                f.remember ? 1 : 0, f.offline ? 1 : 0, f.registerAccount ? 1 : 0);
    PrintServers(f.servers);
  } else {
    std::printf("result=none\n");
  }
  delete dialog;
  return rc;
}

int RunConnection(Session& session) {
  ApplyWebFoldersFromEnvironment();  // the defaults button's folder
  // The windows of its slow work say "while working: ..." as they show.
  auto* dialog = new Dlg_ConnectionSettings;
  dialog->SetServers(Servers(session.args()));
  const int rc = session.Present(dialog);
  if (dialog->result() == QDialog::Accepted) {
    // The proxy is read from the program's current settings, not from the dialog, so this line
    // shows what is in force after OK. The servers do come from the dialog, which must still exist
    // for that.
    const ProxySettings p = ProxySettings::Current();
    std::printf("result=ok proxy=%d %s:%u login=%s\n", p.GetUseProxy() ? 1 : 0, p.GetAddressText().c_str(),
                p.GetPort(), p.GetLogin().c_str());
    PrintServers(dialog->Servers());
  } else {
    std::printf("result=none\n");
  }
  delete dialog;
  return rc;
}

// These two give no result to print, so the shared RunShown creates, presents and deletes them.
// The registrations are static initialisers, which makes the names known before main() looks one
// up.
UIPROBE_DIALOG("cant-connect", "", RunShown<Dlg_CantConnect>);
UIPROBE_DIALOG("connecting", "", RunShown<ConnectingWindow>);
UIPROBE_DIALOG("login", "[--login L] [--mode N] [--offline] [--main H:P] [--reserve H:P]", RunLogin);
UIPROBE_DIALOG("connection", "[--main H:P] [--reserve H:P] (CORVANT_WEB for the defaults button)", RunConnection);

}  // namespace
}  // namespace uiprobe
