#pragma once
// The quote export window: which instruments go to the external charting
// feed, under which bid and ask symbols, and the endpoint the feed is given.
// Every edit goes straight to the exporter's records; a toggle, an address
// change and leaving the port or a name field save "export.cfg", which
// re-sends the table to a connected feed. "Настроить" sets the external
// program up. Modeless and without a parent: the main frame makes it once
// and shows it again on each use; OK and Escape hide it.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QTreeWidget;
class IpAddressEdit;
class QuoteExporter;

namespace quote_export {

class Dlg_QuoteExport : public QDialog {
  Q_OBJECT
 public:
  explicit Dlg_QuoteExport(QuoteExporter& exporter);

  // Shows the exporter's records again (the window is kept for the run).
  void OnInitDialog();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override { hide(); }
  void accept() override { hide(); }

 private:
  // The selected row's record index, or -1.
  int SelectedRecord() const;
  // Shows the selected row's record; with `toggle` its export flag flips
  // first and the configuration is saved.
  void OnListItemChanged(bool toggle);
  void OnNameEdited(bool bid, const QString& text);
  void OnAddressChanged();
  void OnPortKillFocus();
  void OnSetup();
  void ShowPort();

  QuoteExporter& m_exporter;
  QTreeWidget* m_list;
  IpAddressEdit* m_address;
  QLineEdit* m_port;
  QLineEdit* m_bid;
  QLineEdit* m_ask;
  QLineEdit* m_name;
  QCheckBox* m_allow;
};

}  // namespace quote_export
