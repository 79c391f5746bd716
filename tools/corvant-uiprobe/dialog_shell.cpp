// corvant-uiprobe dialog select-view|screen-name|prompt|sounds|grid-props|
// about|saving-screen|exit|system-message: the shell's small dialogs and
// what they give back.
#include <QComboBox>
#include <QListWidget>
#include <cstdio>

#include "foundation/sound_settings.h"
#include "shell/ui/marlo_grid_ctrl.h"
#include "shell/ui/shell_dialogs.h"
#include "shell/ui/small_controls.h"
#include "shell/ui/system_message_dlg.h"
#include "tools/corvant-uiprobe/dialog_nouns.h"

namespace uiprobe {
namespace {

// --none clears the selection, --also TEXT adds an item to it (as
// Ctrl+click would) before the steps.
int RunSelectView(Session& session) {
  auto* dialog = new Npp_SelectViewDlg;
  QListWidget* list = dialog->List();
  const Args& args = session.args();
  // The clearing comes first whatever the order on the command line, so "--none --also TEXT"
  // starts from an empty selection and then adds TEXT.
  if (HasFlag(args, "--none")) list->clearSelection();
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--also")
      for (auto* item : list->findItems(QString::fromStdString(args[i + 1]), Qt::MatchExactly))
        item->setSelected(true);
  // Replaces the session's dump for this dialog with a tab-separated table of the list. It looks
  // the list up by object name from the root it is given, so it captures nothing. The type column
  // is the number held under Qt::UserRole, and icon and selected are 1 or 0.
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
  // Result() is asked for after OK alone; any other way of closing prints none.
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
  // The caption and prompt have defaults, while the value starts empty unless --value is given.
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
  // The dialog's own answer is not examined: the global settings are printed after OK and cancel
  // alike, so the line shows what they hold once the dialog is gone.
  const auto& s = SoundSettings::Global();
  std::printf("SysMsg=%s News=%s StratOrder=%s\n", s.sysMsg ? "true" : "false", s.news ? "true" : "false",
              s.stratOrder ? "true" : "false");
  return rc;
}

// A table grid in --color and --font-size opens the dialog with its own
// values and takes the chosen ones on OK, as a table view does; --popup
// answers the colour button's popup.
int RunGridProps(Session& session) {
  const Args& a = session.args();
  CMarloGridCtrl grid;
  // Three rows with one of them fixed leave two ordinary rows under the header.
  grid.SetColumnCount(2);
  grid.SetRowCount(3);
  grid.SetFixedRowCount(1);
  // Colours are 0xBBGGRR, so the default 0xEBD296 is blue 0xEB, green 0xD2 and red 0x96.
  grid.SetTextBkColor(ColorOption(a, "--color", 0xEBD296));
  const long long size = IntOption(a, "--font-size", 2);
  // Checked before the cast and before the dialog is allocated, so a bad size, say 6, returns with
  // nothing to delete.
  if (size < 0 || size > 5) return UsageError("dialog grid-props", "--font-size wants 0 to 5");
  grid.ApplyFontSize(static_cast<int>(size));

  // The dialog opens with values read back from the grid, not with the raw options, so it shows
  // what the grid actually took.
  auto* dialog = new Dlg_GridProperties(grid.GetTextBkColor(), grid.GetFontSizeIndex());
  const std::string popup = Option(a, "--popup", "cancel");
  // Must be in place before Present, since a step there may press the colour button; the scripted
  // answer then replaces the popup.
  dialog->ColorButton()->SetPopupRunner(ScriptedColorPopup(Option(a, "--popup", "cancel")));
  // Prints the colour button's value and the entries of the size box, with a star after the
  // current one. Both controls are found by object name, and the results are used unchecked, so
  // those names must match the dialog's.
  session.SetDumper([](QWidget* root) {
    auto* sizes = root->findChild<QComboBox*>("1002");
    std::printf("1019 color=0x%06X\n", root->findChild<KColorPickBtn*>("1019")->Color());
    for (int i = 0; i < sizes->count(); ++i)
      std::printf("1002 %d %s%s\n", i, sizes->itemText(i).toUtf8().constData(), i == sizes->currentIndex() ? " *" : "");
  });
  const int rc = session.Present(dialog);
  if (dialog->result() == QDialog::Accepted) {
    std::printf("result=ok color=0x%06X fontsize=%d\n", dialog->Color(), dialog->FontSize());
    // OK copies the choice back to the grid. After a cancel the grid keeps its opening values, and
    // the line printed at the end shows which of the two happened.
    grid.SetTextBkColor(dialog->Color());
    grid.ApplyFontSize(dialog->FontSize());
  } else {
    std::printf("result=none\n");
  }
  delete dialog;
  // Read from the grid itself after the dialog is deleted; the height lets the effect of the font
  // size on the rows be seen.
  std::printf("grid color=0x%06X fontsize=%d height=%d\n", grid.GetTextBkColor(), grid.GetFontSizeIndex(),
              grid.GetDefCellHeight());
  return rc;
}

// A system message's window, which deletes itself when closed.
int RunSystemMessage(Session& session) {
  auto* dialog = new Dlg_SystemMessage(Option(session.args(), "--text", "Сообщение"),
                                       Option(session.args(), "--time", "01/01/2009 10:00:00"), nullptr);
  dialog->Create();
  // There is no delete here, unlike in the other runners: the window frees itself on closing, so
  // the pointer must not be used once Present returns and a delete would free it twice.
  return session.Present(dialog);
}

// The dialogs run through RunShown print no result line of their own; the others have a runner
// that does, or, like system-message, need arguments or a different lifetime.
UIPROBE_DIALOG("about", "", RunShown<Dlg_About>);
UIPROBE_DIALOG("system-message", "[--text T] [--time T]", RunSystemMessage);
UIPROBE_DIALOG("saving-screen", "", RunShown<CSavingScreenDlg>);
UIPROBE_DIALOG("exit", "", RunShown<CExitDlg>);
UIPROBE_DIALOG("select-view", "[--none] [--also TEXT]...", RunSelectView);
UIPROBE_DIALOG("screen-name", "[--name TEXT]", RunScreenName);
UIPROBE_DIALOG("prompt", "[--caption C] [--prompt P] [--value V]", RunPrompt);
UIPROBE_DIALOG("sounds", "", RunSounds);
UIPROBE_DIALOG("grid-props", "[--color 0xBBGGRR] [--font-size 0-5] [--popup pick:N|cancel]", RunGridProps);

}  // namespace
}  // namespace uiprobe
