#pragma once
// BackgroundListCtrl: the report list of the account and news views, with
// its own colours and highlight, that tells its owner window when the
// current item moves (WM_USER+102) and when keypad + or - is pressed
// (WM_USER+103, WM_USER+104). Left moves like Down.
#include <QHeaderView>
#include <QTreeWidget>
#include <map>

#include "platform/gdi/gdi_types.h"
#include "platform/ui/window_messages.h"

class BackgroundListCtrl : public QTreeWidget {
  Q_OBJECT
 public:
  static constexpr platform::ui::UINT kItemChanged = platform::ui::WM_USER + 102;
  static constexpr platform::ui::UINT kKeypadPlus = platform::ui::WM_USER + 103;
  static constexpr platform::ui::UINT kKeypadMinus = platform::ui::WM_USER + 104;

  explicit BackgroundListCtrl(QWidget* parent = nullptr);

  // The window that gets the notifications (0: none).
  void SetOwnerWindow(platform::ui::WindowHandle owner) { m_owner = owner; }
  // Text colours by column and by item picture (the picture's wins).
  void SetColumnColor(int column, platform::gdi::COLORREF color) { m_columnColors[column] = color; }
  void SetImageColor(int image, platform::gdi::COLORREF color) { m_imageColors[image] = color; }
  platform::gdi::COLORREF TextColorOf(int column, int image) const;
  int LastClicked() const { return m_lastClicked; }
  void SetStretchLastColumn(bool stretch) { header()->setStretchLastSection(stretch); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void Notify(platform::ui::UINT message);
  platform::ui::WindowHandle m_owner = 0;
  std::map<int, platform::gdi::COLORREF> m_columnColors;
  std::map<int, platform::gdi::COLORREF> m_imageColors;
  platform::gdi::COLORREF m_text = 0;
  int m_lastClicked = 0;
};
