/*
 * Fills a form with two servers and a web proxy and turns what is typed into checked settings. The
 * constructor loads the proxy fields from ProxySettings, but the server fields wait for
 * SetServers, which has to come before exec. The buttons for the desktop proxy and the default
 * servers change fields only; ProxySettings and m_servers take the typed values in accept, once
 * CheckConnectionForm has passed them. The server list download and the proxy name look-up both
 * run under a window that can end them through a `cancelled` callback.
 */
#include "shell/ui/dlg_connection_settings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "foundation/localized_text.h"
#include "foundation/xml/parser.h"
#include "platform/qt/wait_window.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "protocol/proxy_settings.h"
#include "shell/core/connection_settings.h"
#include "shell/core/update_files.h"
#include "shell/ui/ip_address_edit.h"
#include "shell/ui/login_windows.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Stands for "no address" both from the dotted parse and from m_lookup, so a replacement look-up
// has to report failure with this same value.
constexpr std::uint32_t kNoAddress = 0xFFFFFFFFu;

// The id becomes the object name, by which findChild can reach the field; the parent owns the
// field.
QLineEdit* Edit(const char* id, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(id);
  return e;
}

}  // namespace

Dlg_ConnectionSettings::Dlg_ConnectionSettings(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Настройка соединения");
  m_main = new IpAddressEdit(this);
  m_main->setObjectName("1098");
  m_reserve = new IpAddressEdit(this);
  m_reserve->setObjectName("1123");
  m_mainPort = Edit("1252", this);
  m_reservePort = Edit("1253", this);
  m_useProxy = new QCheckBox("Использовать прокси", this);
  m_useProxy->setObjectName("1216");
  m_proxyAddress = Edit("1124", this);
  m_proxyPort = Edit("1215", this);
  m_proxyLogin = Edit("1222", this);
  m_proxyPassword = Edit("1223", this);
  m_proxyPassword->setEchoMode(QLineEdit::Password);
  auto* desktop = new QPushButton("Как в Internet Explorer", this);
  desktop->setObjectName("1217");
  m_desktopButton = desktop;
  auto* defaults = new QPushButton("По умолчанию", this);
  defaults->setObjectName("1019");
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("1");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Отмена", this);
  cancel->setObjectName("2");

  auto* servers = new QGridLayout;
  servers->addWidget(new QLabel("Основной сервер", this), 0, 0);
  servers->addWidget(m_main, 0, 1);
  servers->addWidget(new QLabel("Порт", this), 0, 2);
  servers->addWidget(m_mainPort, 0, 3);
  servers->addWidget(new QLabel("Дополнительный сервер", this), 1, 0);
  servers->addWidget(m_reserve, 1, 1);
  servers->addWidget(new QLabel("Порт", this), 1, 2);
  servers->addWidget(m_reservePort, 1, 3);
  auto* group = new QGroupBox("Настройки прокси", this);
  auto* proxy = new QGridLayout(group);
  // Adding widgets to the group's layout moves them from the dialog to the group as their parent,
  // so a search of the dialog's direct children alone does not find them.
  proxy->addWidget(m_useProxy, 0, 0, 1, 2);
  proxy->addWidget(desktop, 0, 2, 1, 2);
  proxy->addWidget(new QLabel("Адрес", group), 1, 0);
  proxy->addWidget(m_proxyAddress, 1, 1);
  proxy->addWidget(new QLabel("Порт", group), 1, 2);
  proxy->addWidget(m_proxyPort, 1, 3);
  proxy->addWidget(new QLabel("Логин", group), 2, 0);
  proxy->addWidget(m_proxyLogin, 2, 1);
  proxy->addWidget(new QLabel("Пароль", group), 2, 2);
  proxy->addWidget(m_proxyPassword, 2, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(defaults);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(servers);
  layout->addWidget(group);
  layout->addLayout(buttons);

  // Filled before the signals are connected, so setChecked does not reach OnUseProxy; the explicit
  // EnableProxyFields call below sets the fields' first state.
  const ProxySettings current = ProxySettings::Current();
  m_useProxy->setChecked(current.GetUseProxy());
  m_proxyAddress->setText(Q(current.GetAddressText()));
  m_proxyPort->setText(QString::number(current.GetPort()));
  m_proxyLogin->setText(Q(current.GetLogin()));
  m_proxyPassword->setText(Q(current.GetPassword()));
  EnableProxyFields(current.GetUseProxy());
  // The look-up used unless SetNameLookup replaces it. accept calls m_lookup without testing it,
  // so it must not be set empty.
  m_lookup = [](const std::string& host, const std::function<bool()>& cancelled) {
    return ResolveHostAddress(host, cancelled);
  };

  connect(m_useProxy, &QCheckBox::toggled, this, &Dlg_ConnectionSettings::OnUseProxy);
  connect(desktop, &QPushButton::clicked, this, &Dlg_ConnectionSettings::OnDesktopProxy);
  connect(defaults, &QPushButton::clicked, this, &Dlg_ConnectionSettings::OnDefaultServers);
  connect(ok, &QPushButton::clicked, this, &Dlg_ConnectionSettings::accept);
  connect(cancel, &QPushButton::clicked, this, &Dlg_ConnectionSettings::reject);
}

// Index 0 is the main server and 1 the reserve. The copy in m_servers is what Servers() still
// returns after a cancel, and what OnDefaultServers falls back on.
void Dlg_ConnectionSettings::SetServers(const ServerSettings& servers) {
  m_servers = servers;
  SetAddresses(servers.addresses[0], servers.addresses[1]);
  m_mainPort->setText(QString::number(servers.ports[0]));
  m_reservePort->setText(QString::number(servers.ports[1]));
}

// Changes the two fields only; m_servers keeps its addresses until OK.
void Dlg_ConnectionSettings::SetAddresses(const std::string& main, const std::string& reserve) {
  m_main->SetAddressText(main);
  m_reserve->SetAddressText(reserve);
}

void Dlg_ConnectionSettings::EnableProxyFields(bool enable) {
  // The check box is left out, or a proxy once switched off could not be switched on again. The
  // casts give the braced list one element type, which the loop needs.
  for (QWidget* w : {static_cast<QWidget*>(m_proxyAddress), static_cast<QWidget*>(m_proxyPort), m_desktopButton,
                     static_cast<QWidget*>(m_proxyLogin), static_cast<QWidget*>(m_proxyPassword)})
    w->setEnabled(enable);
}

void Dlg_ConnectionSettings::OnUseProxy() { EnableProxyFields(m_useProxy->isChecked()); }

void Dlg_ConnectionSettings::OnDesktopProxy() {
  const auto proxy = ReadDesktopProxy();
  // With no desktop proxy to read, the fields keep their text. When there is one, only address and
  // port change, not login and password.
  if (!proxy) return;
  m_proxyAddress->setText(Q(proxy->host));
  m_proxyPort->setText(QString::number(proxy->port));
}

void Dlg_ConnectionSettings::OnDefaultServers() {
  // The download works on a copy, so a list that fails halfway leaves m_servers as it was.
  ServerSettings downloaded = m_servers;
  bool ok = false;
  // The "Downloading..." window stays up while the list is fetched; Esc on
  // it ends the download, as one that failed.
  RunDownload(this, [&](const std::function<bool()>& cancelled) { ok = DownloadServerList(downloaded, cancelled); });
  if (!ok) {
    // A failed or ended download puts back the addresses last set or accepted, dropping any typed
    // since; the ports stay as typed.
    SetAddresses(m_servers.addresses[0], m_servers.addresses[1]);
    return;
  }
  SetAddresses(downloaded.addresses[0], downloaded.addresses[1]);
  // A port the list leaves out reads as 0, which is no port: the field
  // keeps what it shows.
  if (downloaded.ports[0] != 0) m_mainPort->setText(QString::number(downloaded.ports[0]));
  if (downloaded.ports[1] != 0) m_reservePort->setText(QString::number(downloaded.ports[1]));
}

// Maps the field a failed check names to its widget; None gives null, and accept then leaves the
// focus alone.
QLineEdit* Dlg_ConnectionSettings::FieldOf(ConnectionField field) const {
  switch (field) {
    case ConnectionField::MainAddress: return m_main;
    case ConnectionField::MainPort: return m_mainPort;
    case ConnectionField::ReserveAddress: return m_reserve;
    case ConnectionField::ReservePort: return m_reservePort;
    case ConnectionField::ProxyAddress: return m_proxyAddress;
    case ConnectionField::ProxyPort: return m_proxyPort;
    case ConnectionField::None: break;
  }
  return nullptr;
}

void Dlg_ConnectionSettings::accept() {
  ConnectionForm form;
  form.mainAddress = m_main->text().trimmed().toStdString();
  form.reserveAddress = m_reserve->text().trimmed().toStdString();
  form.mainPort = m_mainPort->text().trimmed().toStdString();
  form.reservePort = m_reservePort->text().trimmed().toStdString();
  form.useProxy = m_useProxy->isChecked();
  form.proxyAddress = m_proxyAddress->text().trimmed().toStdString();
  form.proxyPort = m_proxyPort->text().trimmed().toStdString();
  // Login and password are taken exactly as typed, since a space at either end may belong to them;
  // the other fields are trimmed.
  form.proxyLogin = m_proxyLogin->text().toStdString();
  form.proxyPassword = m_proxyPassword->text().toStdString();
  bool lookupEnded = false;  // by the trader, on the look-up's window
  const auto resolve = [&](const std::string& host) {
    // A dotted address is answered at once, with no window and no call to m_lookup; only other
    // text goes on to the look-up.
    if (const std::uint32_t dotted = TextToHostAddress(host); dotted != kNoAddress) return dotted;
    platform::qt::WaitWindow looking(Q(LocalizedText("Поиск адреса прокси-сервера...", "Looking up the proxy server...")),
                                     this);
    looking.setWindowTitle(Q(LocalizedText("Прокси", "Proxy")));
    std::uint32_t address = kNoAddress;
    lookupEnded = !platform::qt::RunWhileShown(
        looking, [&](const std::function<bool()>& cancelled) { address = m_lookup(host, cancelled); });
    // An ended look-up counts as not found, even if the worker had already written an address.
    return lookupEnded ? kNoAddress : address;
  };
  const ConnectionCheck check = CheckConnectionForm(form, ProxySettings::Current(), resolve);
  if (!check.ok) {
    // A look-up the trader ended is no wrong address: the box would say so.
    if (!lookupEnded) platform::ui::ShowNotice(check.caption, check.text, platform::ui::NoticeKind::Error);
    // The keyboard goes back to the field, its text as typed.
    if (QLineEdit* field = FieldOf(check.field)) {
      // Dropping the selection and moving the cursor to the end makes the next key add to the text
      // instead of replacing it.
      field->setFocus(Qt::OtherFocusReason);
      field->deselect();
      field->end(false);
    }
    return;
  }
  // Both results are stored before QDialog::accept, so whoever is told of the acceptance already
  // reads the new values.
  ProxySettings::SetCurrent(check.proxy);
  m_servers = check.servers;
  QDialog::accept();
}
