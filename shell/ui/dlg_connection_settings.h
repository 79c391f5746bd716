#pragma once
// "Настройка соединения": the two trading servers and the web proxy. The
// caller sets the servers before running it and reads them back after OK;
// the proxy goes straight into ProxySettings on OK. OK with a field that
// is not good (an address cut short, a port that is no port) says which in
// a box and gives that field the keyboard, its text kept; nothing is taken.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

#include "shell/core/app_profile.h"
#include "shell/core/connection_settings.h"

class QCheckBox;
class QLineEdit;
class IpAddressEdit;

class Dlg_ConnectionSettings : public QDialog {
  Q_OBJECT
 public:
  explicit Dlg_ConnectionSettings(QWidget* parent = nullptr);

  // The servers shown (before exec) and accepted (after OK).
  void SetServers(const ServerSettings& servers);
  const ServerSettings& Servers() const { return m_servers; }
  void SetAddresses(const std::string& main, const std::string& reserve);
  void EnableProxyFields(bool enable);

  // How the proxy's name is looked up on OK (0xFFFFFFFF: not found): on a
  // worker, under a window whose Esc ends it through `cancelled`, while
  // the windows keep painting. Tests hold it.
  using NameLookup = std::function<std::uint32_t(const std::string& host, const std::function<bool()>& cancelled)>;
  void SetNameLookup(NameLookup lookup) { m_lookup = std::move(lookup); }

  void accept() override;

 private:
  void OnUseProxy();
  void OnDesktopProxy();
  void OnDefaultServers();
  QLineEdit* FieldOf(ConnectionField field) const;

  ServerSettings m_servers;
  IpAddressEdit* m_main;
  IpAddressEdit* m_reserve;
  QLineEdit* m_mainPort;
  QLineEdit* m_reservePort;
  QCheckBox* m_useProxy;
  QLineEdit* m_proxyAddress;
  QLineEdit* m_proxyPort;
  QLineEdit* m_proxyLogin;
  QLineEdit* m_proxyPassword;
  QWidget* m_desktopButton;
  NameLookup m_lookup;
};
