#pragma once
// The tasks of the text windows:
//   SysMessagesTask  (permanent) the server's system messages (query 3001
//                    after the last id), kept in "SysMessages.xml"; each new
//                    one is also announced to the main window; WM_USER+203
//                    with the store.
//   NewsTask         the news headlines (query 21: "1", the last news
//                    reference id), kept in "NewsRU.xml"; WM_USER+204 with
//                    the store; the news sound once per reply with news.
//   NewsStoryTask    the text of one story (query 22), kept in "N<id>.txt";
//                    WM_USER+202 with the story id and the text.
//   TickTask         the latest tick of one instrument: three WM_USER+201
//                    per tick (wparam 0 the time, 1 the bid, 2 the ask).
// The stores and story files are in the CACHE folder and are written when
// the task goes (also at shutdown), through a temporary file.
#include <string>

#include "data/tasks/news_stores.h"
#include "data/tasks/npp_table_task_impl.h"
#include "data/tasks/task_params.h"

class SysMessagesTask : public Npp_TableTaskImpl<QueryResponse::SYS_MESSAGES> {
 public:
  static constexpr const char* kStoreFile = "SysMessages.xml";

  // Loads the store; the query asks for the messages after its last one.
  explicit SysMessagesTask(WindowHandle mainWindow);
  // Saves the store.
  ~SysMessagesTask() override;

  bool matches(const ViewTaskKey& key) const override { return key.kind() == task_kind::kSysMessages; }
  void onSysMessage() override { refresh(); }
  void beforeExecute() override { query().SetParam(0, m_lastId); }
  // Each message above the store's last id joins the store and goes to the
  // main window: WM_USER+203, wparam the text, lparam the time
  // ("%Y-%m-%d %H:%M"), both const std::string*.
  void about2dispatch(Table* messages) override;
  void sendToView(WindowHandle view, const Table* table, bool first) override;
  std::string name() const override { return "Npp_SysMsgParams"; }

  const SysMessageStore& store() const { return m_store; }
  int lastId() const { return m_lastId; }

 private:
  WindowHandle m_mainWindow;
  int m_lastId = 0;
  SysMessageStore m_store;
  Npp_SysMsgParams m_params;
};

class NewsTask : public Npp_TableTaskImpl<QueryResponse::NEWS_HEADLINES> {
 public:
  static constexpr const char* kStoreFile = "NewsRU.xml";
  // Played, relative to the program folder, when news came and the news
  // sound is on.
  static constexpr const char* kSound = "sound\\news.wav";

  NewsTask();
  ~NewsTask() override;

  bool matches(const ViewTaskKey& key) const override { return key.kind() == task_kind::kNews; }
  // The server's news event: asks for the headlines after that reference.
  void onNewsArrived(int referenceId) override;
  void beforeExecute() override { query().SetParam(1, m_lastReferenceId); }
  // Each headline above the store's last id joins the store.
  void about2dispatch(Table* headlines) override;
  void sendToView(WindowHandle view, const Table* table, bool first) override;
  std::string name() const override { return "Npp_NewsParams"; }

  const NewsStore& store() const { return m_store; }
  int lastReferenceId() const { return m_lastReferenceId; }

 private:
  int m_lastReferenceId = 0;
  NewsStore m_store;
  Npp_NewsParams m_params;
};

class NewsStoryTask : public Npp_SchedulerTaskImpl<QueryResponse::NEWS_BODY> {
 public:
  // Takes the story from its file when it holds one.
  explicit NewsStoryTask(const Npp_NewsStoryParams& params);
  // Writes the story's file when the task has a text.
  ~NewsStoryTask() override;

  // Asked once, and only when the file had no story.
  bool isDue() const override { return executionCount() == 0 && !loadedFromCache(); }
  // Deleted by the first detach of any of its windows.
  bool canDelete() const override { return true; }
  bool matches(const ViewTaskKey& key) const override;
  // The story's lines joined: five blanks first, line ends dropped, each
  // "<br>" a line end and five blanks.
  void about2dispatch(Table* lines) override;
  void sendToView(WindowHandle view, const Table* table, bool first) override;
  // The windows still get an answer: the (empty) text.
  void onSendFailure() override;
  std::string name() const override { return "Npp_NewsStoryParams"; }

  int storyId() const { return m_params.m_storyId; }
  const std::string& text() const { return m_text; }
  static std::string FileName(int storyId);

 private:
  std::string m_text;
  Npp_NewsStoryParams m_params;
};

class TickTask : public SchedulerTask {
 public:
  explicit TickTask(const Npp_TickParams& params) : m_params(params) {}

  // A window gets nothing until the next tick of its instrument.
  void initNewViews() override { takeNewViews(); }
  void forceRefresh() override {}
  void refresh() override {}
  bool hasData() const override { return false; }
  bool execute() override { return false; }
  bool isDue() const override { return false; }
  bool waitResponse(int) override { return false; }
  bool dispatch() override { return false; }
  bool matches(const ViewTaskKey& key) const override;
  void notifyFreshRates(const TickTable* newTicks, const TickTable* allRates) override;
  std::string name() const override { return "Npp_TickParams"; }

 private:
  Npp_TickParams m_params;
};
