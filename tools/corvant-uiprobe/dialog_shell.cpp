// corvant-uiprobe dialog select-view|screen-name|prompt|sounds: the shell's
// small dialogs and what they give back.
#include <QListWidget>
#include <cstdio>

#include "foundation/sound_settings.h"
#include "shell/ui/shell_dialogs.h"
#include "tools/corvant-uiprobe/dialog_nouns.h"

namespace uiprobe {
namespace {

// --none clears the selection, --also TEXT adds an item to it (as
// Ctrl+click would) before the steps.
int RunSelectView(Session& session) {
  auto* dialog = new Npp_SelectViewDlg;
  QListWidget* list = dialog->List();
  const Args& args = session.args();
  if (HasFlag(args, "--none")) list->clearSelection();
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--also")
      for (auto* item : list->findItems(QString::fromStdString(args[i + 1]), Qt::MatchExactly))
        item->setSelected(true);
  session.SetDumper([](QWidget* root) {
    auto* l = root->findChild<QListWidget*>("1199");
    std::printf("row\ttext\ttype\ticon\tselected\n");
    for (int row = 0; row < l->count(); ++row) {
      const QListWidgetItem* item = l->item(row);
      std::printf("%d\t%s\t%d\t%d\t%d\n", row, item->text().toUtf8().constData(), item->data(Qt::UserRole).toInt(),
                  item->icon().isNull() ? 0 : 1, item->isSelected() ? 1 : 0);
    }
  });
  const int rc = session.Present(dialog);
  if (dialog->result() == QDialog::Accepted)
    std::printf("result=%d\n", dialog->Result());
  else
    std::printf("result=none\n");
  delete dialog;
  return rc;
}

int RunScreenName(Session& session) {
  auto* dialog = new ScreenNameDlg(Option(session.args(), "--name", "Screen1"));
  const int rc = session.Present(dialog);
  if (dialog->result() == QDialog::Accepted)
    std::printf("result=ok name=%s\n", dialog->Name().c_str());
  else
    std::printf("result=none\n");
  delete dialog;
  return rc;
}

int RunPrompt(Session& session) {
  const Args& a = session.args();
  auto* dialog = new CPromptDlg(Option(a, "--caption", "Prompt"), Option(a, "--prompt", "Please Enter:"),
                                Option(a, "--value"));
  const int rc = session.Present(dialog);
  if (dialog->result() == QDialog::Accepted)
    std::printf("result=ok value=%s\n", dialog->Value().c_str());
  else
    std::printf("result=none\n");
  delete dialog;
  return rc;
}

int RunSounds(Session& session) {
  auto* dialog = new Dlg_SoundsSetup;
  const int rc = session.Present(dialog);
  delete dialog;
  const auto& s = SoundSettings::Global();
  std::printf("SysMsg=%s News=%s StratOrder=%s\n", s.sysMsg ? "true" : "false", s.news ? "true" : "false",
              s.stratOrder ? "true" : "false");
  return rc;
}

UIPROBE_DIALOG("select-view", "[--none] [--also TEXT]...", RunSelectView);
UIPROBE_DIALOG("screen-name", "[--name TEXT]", RunScreenName);
UIPROBE_DIALOG("prompt", "[--caption C] [--prompt P] [--value V]", RunPrompt);
UIPROBE_DIALOG("sounds", "", RunSounds);

}  // namespace
}  // namespace uiprobe
