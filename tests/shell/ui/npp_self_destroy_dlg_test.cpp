/*
 * Closes a heap-allocated dialog by six routes and checks that it deletes itself exactly once: the
 * test creates it, drains events, closes it, drains again, then reads a destructor counter and a
 * guarded pointer.
 */
#include "shell/ui/npp_self_destroy_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QTest>
#include <functional>

#include "platform/ui/dialogs.h"

namespace {

int g_deleted = 0;

class CountingDlg : public Npp_SelfDestroyDlg {
 public:
  explicit CountingDlg(bool exchangeFails) : Npp_SelfDestroyDlg(7, nullptr), m_fails(exchangeFails) {}
  ~CountingDlg() override { ++g_deleted; }
  int exchanges = 0;

 protected:
  bool DoDataExchange(bool save) override {
    ++exchanges;
    if (m_fails) platform::ui::ShowNotice("Corvant Pro", "Введите целое число.");
    return !m_fails;
  }

 private:
  bool m_fails;
};

void SettleDialog() {
  QCoreApplication::processEvents();
  // With no event loop running, processEvents leaves deferred deletions pending, so they are
  // delivered explicitly here, for every receiver.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

TEST(Npp_SelfDestroyDlg, EveryWayOfClosingDeletesTheDialogOnce) {
  struct Case {
    const char* how;
    bool exchangeFails;
    std::function<void(CountingDlg&)> close;
  } cases[] = {
      {"OK", false, [](CountingDlg& d) { d.accept(); }},
      {"OK with a failing exchange", true, [](CountingDlg& d) { d.accept(); }},
      {"Cancel", false, [](CountingDlg& d) { d.reject(); }},
      {"Esc", false, [](CountingDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
      {"close box", false, [](CountingDlg& d) { d.close(); }},
      {"OK twice, then Cancel", false, [](CountingDlg& d) {
         // No events run between these calls, so the dialog must outlive the first OnOK; deleting
         // at once would leave the next two on a dead object.
         d.OnOK();
         d.OnOK();
         d.OnCancel();
       }},
  };
  for (const Case& c : cases) {
    g_deleted = 0;
    auto* dialog = new CountingDlg(c.exchangeFails);
    // Becomes null when the dialog is destroyed, so the check below never dereferences it.
    QPointer<CountingDlg> alive = dialog;
    dialog->Create();
    SettleDialog();
    c.close(*dialog);
    SettleDialog();
    EXPECT_FALSE(alive) << c.how;
    EXPECT_EQ(g_deleted, 1) << c.how;
  }
}
