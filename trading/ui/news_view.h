#pragma once
// The news view: the headline list (newest on top) over the text of the
// chosen story. Headlines come from the news task, a story from a task of
// its own that the view joins while it waits for that story; both are
// copied during the message. Prints the story, the headlines or today's.
#include <QHeaderView>
#include <string>

#include "data/tasks/task_params.h"
#include "shell/ui/velmora_view.h"
#include "trading/core/news_headlines.h"

class QSplitter;
class BackgroundListCtrl;
class ColoredEdit;

namespace trading_views {

inline constexpr int kNewsType = 11;

// The headline list's header, painted in the list's own colours.
class NewsHeaderCtrl : public QHeaderView {
  Q_OBJECT
 public:
  explicit NewsHeaderCtrl(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class CNewsView : public CVelmoraView {
  Q_OBJECT
 public:
  // The view's commands: its menu items, the story font, and the standard
  // print and copy commands while the view is active.
  enum Command {
    kFontBigger = 226,
    kFontSmaller = 227,
    kPrintStory = 32933,
    kPrintHeadlines = 32934,
    kNoOp = 32935,
    kPrintToday = 32940,
    kPrint = 57607,
    kCopy = 57634,
  };

  CNewsView();

  int GetViewType() const override { return kNewsType; }
  std::string GetViewName() const override { return "News"; }
  std::string GetTitle() const override;
  ViewTaskKey GetTaskKey() const override;
  void SaveXml(XML_Parser::Writer& writer) override;
  void LoadXml(const XML_Parser::Tag& view) override;
  void OnInitialUpdate() override;
  platform::ui::LRESULT WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                   platform::ui::LPARAM lparam) override;
  bool OnCommand(int id) override;
  bool OnUpdateCommand(int id, platform::qt::CommandState& state) override;

  // Opens the story of the list's current row.
  void OpenChosenStory();
  void ChangeFontSize(int delta);
  // Each through the print dialog; false when nothing was printed.
  bool PrintStory();
  bool PrintHeadlines(bool todayOnly);

  int FontSize() const { return m_fontSize; }
  const std::string& Story() const { return m_story; }
  const trading::HeadlineList& Headlines() const { return m_list; }
  BackgroundListCtrl* List() const { return m_headlines; }
  ColoredEdit* StoryPane() const { return m_storyPane; }
  QSplitter* Splitter() const { return m_splitter; }
  // The story the view waits for (0: none).
  int PendingStory() const { return m_pendingStory; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Layout();
  void ShowRows();
  void ApplyFont();
  void PlaceSplitter();
  void OnHeadlines(const NewsStore& store);
  void OnStory(int id, const std::string& text);
  // The list's row moved: the pane empties, then the row's story opens.
  void OnRowChosen();
  void ShowBaseMenu(const QPoint& at);

  Npp_NewsParams m_params;
  std::string m_story;
  trading::HeadlineList m_list;
  int m_fontSize = trading::HeadlineList::kDefaultFontSize;
  int m_pendingStory = 0;
  int m_pendingRow = -1;  // the row a screen file chose, until the rows are there
  QSplitter* m_splitter = nullptr;
  BackgroundListCtrl* m_headlines = nullptr;
  ColoredEdit* m_storyPane = nullptr;
};

void RegisterNewsView();

}  // namespace trading_views
