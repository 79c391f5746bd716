// The window-type chooser lists every type by its title: the titles start
// at the same place, those of the types without a picture included.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QStyledItemDelegate>
#include <map>
#include <string>
#include <vector>

#include "shell/ui/shell_dialogs.h"

namespace {

// Qt's own layout of a list entry, as its delegate draws it.
struct EntryLayout : QStyledItemDelegate {
  using QStyledItemDelegate::initStyleOption;
};

}  // namespace

TEST(WindowTypeChooser, EveryTitleStartsAtTheSamePlace) {
  Npp_SelectViewDlg dialog;
  dialog.show();
  auto* list = dialog.findChild<QListWidget*>("1199");
  ASSERT_TRUE(list);
  ASSERT_GT(list->count(), 10);
  EntryLayout layout;
  std::map<int, std::vector<std::string>> starts;  // where the title starts -> the titles
  for (int row = 0; row < list->count(); ++row) {
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualItemRect(list->item(row));
    option.decorationSize = list->iconSize();
    layout.initStyleOption(&option, list->model()->index(row, 0));
    const QRect text = list->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, list);
    starts[text.left()].push_back(list->item(row)->text().toStdString());
  }
  EXPECT_EQ(starts.size(), 1u) << "titles start at " << starts.size() << " places; the first: "
                               << starts.begin()->second.front();
}
