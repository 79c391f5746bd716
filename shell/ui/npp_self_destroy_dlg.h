#pragma once
// Base of the modeless dialogs that nobody keeps (the order dialog, the price
// alert, the system message window): made with new and shown, they destroy
// their window however they are closed - OK, Cancel, Esc or the close box -
// and the window's end deletes the object, exactly once.
#include <QDialog>

class Npp_SelfDestroyDlg : public QDialog {
  Q_OBJECT
 public:
  // `templateId` names the dialog's layout (kept for its users).
  Npp_SelfDestroyDlg(int templateId, QWidget* parent);

  int TemplateId() const { return m_templateId; }
  // Shows the dialog modeless.
  void Create();
  bool IsDestroying() const { return m_destroying; }

  // Closing: OK exchanges the data first; the window is destroyed even when
  // the exchange fails (the exchange has told the user why).
  virtual void OnOK();
  virtual void OnCancel();

  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }

 protected:
  // Enter as the dialogs of the desktop the program was made for take it:
  // the default button, else OK (a focused push button takes Enter itself,
  // see platform/qt/dialog_keys.h).
  void keyPressEvent(QKeyEvent* event) override;
  // Reads (save) or writes the controls' data; false when a value is bad.
  virtual bool DoDataExchange(bool save) { return true; }
  // Ends the window; the second and later calls do nothing.
  void DestroyWindow();
  // After the window: the object deletes itself (once control is back in
  // the event loop, since its own handler may still be running).
  virtual void PostNcDestroy();

 private:
  int m_templateId;
  bool m_destroying = false;
};
