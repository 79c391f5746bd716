#pragma once
// CVelmoraView: the base of every view a screen shows. It gives each view
// the same frame: a 16-pixel caption bar with the title and four small image
// buttons, the window menu that splits, deletes or re-assigns the view's
// pane, the program's one full-screen mode, the window type and name under
// which the view is written to a screen file, and the window handle through
// which the data manager feeds it.
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "data/tasks/view_task_key.h"
#include "platform/qt/command_router.h"
#include "platform/qt/image_list.h"
#include "platform/ui/window_messages.h"

class QAction;
class QMenu;
class QMenuBar;
class CScreen;
class CVelmoraView;
class DataManager;
struct ViewClass;

namespace XML_Parser {
class Tag;
class Writer;
}  // namespace XML_Parser

// Commands of the views' caption buttons and menus.
namespace view_cmd {
inline constexpr int kSplitVertically = 1;    // one row, two columns
inline constexpr int kSplitHorizontally = 2;  // two rows, one column
inline constexpr int kDeleteFrame = 3;
inline constexpr int kFullScreen = 32894;      // the caption button
inline constexpr int kFullScreenKey = 32895;   // Esc in the main accelerators
inline constexpr int kEmptyView = 32929;
inline constexpr int kAssignView = 32936;
}  // namespace view_cmd

// What the views need of the program around them: the current screen, the
// main window (hidden while a view is full screen), the title, and a word
// when the active view changes (the command chain follows it). The main
// frame installs one; without one a view's own screen stands for the current.
class ViewFrame {
 public:
  virtual ~ViewFrame() = default;
  virtual CScreen* CurrentScreen() { return nullptr; }
  virtual QWidget* MainWindow() { return nullptr; }
  virtual std::string AppTitle();
  virtual void ActiveViewChanged(CVelmoraView* /*view*/) {}
  // A view is being destroyed: whatever still points at it lets go.
  virtual void ViewDestroyed(CVelmoraView* /*view*/) {}
};
void SetViewFrame(ViewFrame* frame);
ViewFrame* GetViewFrame();

// The screen's one active view, held weakly: a view that is destroyed by any
// path stops being active at once.
class ActiveViewSlot {
 public:
  CVelmoraView* Get() const { return m_view.data(); }
  void Set(CVelmoraView* view);

 private:
  QPointer<CVelmoraView> m_view;
};

// An owner-drawn caption button: six pictures (normal, hover, pressed, and
// the same three in full-screen mode).
class HoverImageButton : public QAbstractButton {
  Q_OBJECT
 public:
  HoverImageButton(int command, const QString& bitmap, const QString& mask, QWidget* parent);
  int Command() const { return m_command; }
  int ImageSize() const { return m_images.Width(); }
  // The picture shown now (0..5).
  int ImageIndex() const;
  bool Hover() const { return m_hover; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int m_command;
  bool m_hover = false;
  platform::qt::KImageList m_images;
};

class CVelmoraView : public QWidget, public platform::qt::CommandTarget {
  Q_OBJECT
 public:
  static constexpr int kCaptionHeight = 16;
  static constexpr COLORREF kCaptionPenColor = 0xD98F6D;

  explicit CVelmoraView(QWidget* parent = nullptr);
  ~CVelmoraView() override;

  // --- the ten operations a view can change, in order ---
  // True when the view has a data-manager task to leave when it goes.
  virtual bool HasDataTask() const { return true; }
  virtual int GetViewType() const { return 0; }
  virtual std::string GetViewName() const { return {}; }
  virtual std::string GetTitle() const = 0;
  virtual ViewTaskKey GetTaskKey() const = 0;
  // The view's own content inside its View element.
  virtual void SaveXml(XML_Parser::Writer& writer) = 0;
  // Reads the view's own content from its View element (the base builds the
  // menus; derived views call it first).
  virtual void LoadXml(const XML_Parser::Tag& view);
  virtual void SetScreen(CScreen* screen) { m_screen = screen; }
  // The screen's windows were built (the view stands where it will stay).
  virtual void OnScreenBuilt() {}
  virtual void ToggleFullScreen();
  // Just before the view's pane is removed or replaced.
  virtual void OnFrameDelete() {}

  // A new view (not read from a file): builds the menus.
  virtual void OnInitialUpdate();
  // True after OnInitialUpdate when the trader declined what the new view
  // asked for at its start (a new chart's parameters cancelled): the pane
  // it was to take keeps the view it had.
  virtual bool InitialUpdateDeclined() const { return false; }
  // The instrument list came after a start that had none: what the view
  // made of no list (a filter of every instrument, a chart or tick view of
  // the list's first) it makes of this one, as a start with the list does.
  virtual void OnInstrumentsArrived() {}
  // Messages sent or posted to Handle() (data of the data manager) come here.
  virtual platform::ui::LRESULT WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                           platform::ui::LPARAM lparam);

  static int GetCaptionHeight() { return kCaptionHeight; }
  // The client area below the caption bar.
  QRect GetContentRect() const;
  CScreen* GetScreen() const { return m_screen; }
  platform::ui::WindowHandle Handle() const { return m_handle; }
  // Attached to its data-manager task.
  bool AttachedToData() const { return m_attached; }
  // The caption text (derived views set their own).
  const std::string& CaptionText() const { return m_caption; }
  void SetCaptionText(std::string text);

  // Writes the View element: type and name, then SaveXml.
  void SaveViewXml(XML_Parser::Writer& writer);
  // Puts a view of that class in this view's pane and destroys this one;
  // nothing for no class or a view its splitter does not hold.
  void ReplaceView(const ViewClass* cls);
  void SplitFrame(int rows, int cols);
  void DeleteFrame();
  bool IsActiveView() const;
  // In the caption bar and left of the buttons.
  bool IsOnCaption(int x, int y) const;

  // The menus (null until built): the window menu, and the context menu
  // that holds it; derived views add their own items after its separator.
  QMenu* WindowMenu() const { return m_windowMenu; }
  QMenu* ContextMenu() const { return m_contextMenu; }
  HoverImageButton* CaptionButton(int command) const;

  // The command target of the view (the active view is first in the chain).
  bool OnCommand(int id) override;
  bool OnUpdateCommand(int id, platform::qt::CommandState& state) override;

  // The focus reached this view (or a window inside it).
  void OnSetFocus();
  // The view is no longer the one in use (it goes, or its screen is
  // hidden): where the frame's menu bar shows its menu, the frame's own
  // entry takes the place back.
  void WithdrawFrameMenu();
  // The entry of the frame's menu bar whose place the menu of the view in
  // use takes (a bar without one gives up its fourth entry).
  static void SetFrameMenuEntry(QMenuBar* bar, QAction* entry);

  // --- program-wide ---
  static bool FullScreen();
  static CVelmoraView* FullScreenView();
  // Where a full-screen view returns to: its splitter, pane and rectangle
  // (no splitter while it is in its pane).
  QWidget* HomeSplitter() const { return m_savedParent.data(); }
  int HomeRow() const { return m_savedRow; }
  int HomeCol() const { return m_savedCol; }
  QRect HomeRect() const { return m_savedRect; }
  // The window-type chooser of "Assign View" (the type, 0 when cancelled);
  // tests and the harness answer it.
  using TypeChooser = std::function<int(QWidget* parent)>;
  static void SetTypeChooser(TypeChooser chooser);
  // The data manager the views attach to (the program's own by default).
  static void SetDataManager(DataManager* manager);
  static DataManager& Data();

 protected:
  // Attaches the view with GetTaskKey (derived views call it once their
  // content is set up); the view leaves that task when it is destroyed.
  void AttachToData();
  // Moves to the task of the current GetTaskKey (attaches when detached).
  void ReattachToData();
  // Leaves the task it is attached to, until AttachToData or ReattachToData.
  void DetachFromData();
  // The pen line under the caption bar.
  void DrawCaptionLine(QPainter& painter) const;
  // Paints the caption bar; the caption rectangle.
  QRect DrawCaption(QPainter& painter) const;

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void BuildMenus();
  void CreateButtons();
  void LayoutButtons();
  void RunAssignView();
  void UpdateMenuState();
  void InstallFrameMenu();
  CScreen* CurrentScreen() const;
  void MakeActive(CVelmoraView* view);

  CScreen* m_screen = nullptr;
  HoverImageButton* m_buttons[4] = {};
  QMenu* m_windowMenu = nullptr;
  QMenu* m_contextMenu = nullptr;
  std::string m_caption;
  // Where the view stood before it went full screen.
  QPointer<QWidget> m_savedParent;
  int m_savedRow = -1, m_savedCol = -1;
  QRect m_savedRect;
  platform::ui::WindowHandle m_handle = platform::ui::kNoWindow;
  // The key the view is attached with (none: not attached).
  ViewTaskKey m_attachedKey;
  bool m_attached = false;
};
