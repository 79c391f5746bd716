/*
 * Four tasks feed text windows: system messages, news headlines, one story and one instrument's
 * ticks. The first three fill themselves from a cache file in the constructor, merge each reply in
 * about2dispatch, hand the result to the windows through sendToView and write the file back in the
 * destructor. Messages and headlines gather in a store that outlives the reply table, so windows
 * get the store rather than the table. The tick task sends no request and passes on prices as
 * rates messages arrive.
 */
#include "data/tasks/news_tasks.h"

#include <optional>

#include "data/cache_files.h"
#include "foundation/log.h"
#include "foundation/sound_settings.h"
#include "platform/files/atomic_file.h"
#include "platform/paths/paths.h"
#include "platform/sound/play_sound.h"
#include "platform/text/text.h"

namespace {

std::filesystem::path CacheFile(const std::string& name) { return platform::paths::CacheFolder() / name; }

// Every occurrence of `from` in `text` replaced by `to`.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
  // again. `from` must not be empty.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

// --- system messages ---

SysMessagesTask::SysMessagesTask(WindowHandle mainWindow) : m_mainWindow(mainWindow) {
  // A loaded store makes hasData true, so new windows are served before any reply; the first
  // request still goes out, because isDue looks at the execution count.
  if (m_store.load(CacheFile(kStoreFile))) setLoadedFromCache();
  m_lastId = m_store.lastId();
  // Creates parameter 0, which beforeExecute overwrites with the current m_lastId before each
  // send.
  query().AddParam(m_lastId);
}

SysMessagesTask::~SysMessagesTask() {
  if (!m_store.save(CacheFile(kStoreFile))) Log("SysMessagesTask: the system messages could not be saved");
}

void SysMessagesTask::about2dispatch(Table* messages) {
  if (!messages) return;
  for (const QueryResponse::SYS_MESSAGES& message : *messages) {
    if (message.id <= m_store.lastId()) continue;  // known already
    m_store.add(message.id, message.contents, message.time);
    const view_msg::SysMessageNotice notice{message.contents, message.time.Format("%Y-%m-%d %H:%M")};
    if (m_mainWindow != platform::ui::kNoWindow) view_msg::Send(m_mainWindow, view_msg::kSysMessage, 0, &notice);
  }
  // The next request starts after what the store now holds.
  m_lastId = m_store.lastId();
}

void SysMessagesTask::sendToView(WindowHandle view, const Table*, bool first) {
  view_msg::Send(view, view_msg::kSysMessage, first ? 1 : 0, &m_store);
}

// --- news headlines ---

NewsTask::NewsTask() {
  if (m_store.load(CacheFile(kStoreFile))) setLoadedFromCache();
  // The second parameter is still 0 here; beforeExecute replaces it by its index, 1, so the order
  // of these two calls matters.
  query().AddParam(1).AddParam(m_lastReferenceId);
}

NewsTask::~NewsTask() {
  if (!m_store.save(CacheFile(kStoreFile))) Log("NewsTask: the news headlines could not be saved");
}

// Nothing is sent here: the id is kept and the task becomes due. Several events before the next
// execute end in one request, with the last id.
void NewsTask::onNewsArrived(int referenceId) {
  m_lastReferenceId = referenceId;
  forceRefresh();
}

void NewsTask::about2dispatch(Table* headlines) {
  if (!headlines) return;
  bool sounded = false;
  for (const QueryResponse::NEWS_HEADLINES& headline : *headlines) {
    if (headline.Id <= m_store.lastId()) continue;
    m_store.add(headline.Id, headline.Hd, headline.St, headline.Date);
    // The setting is looked at for the first new headline only, since `sounded` is set even when
    // the sound is off. SND_ASYNC keeps dispatch from waiting for the sound to finish.
    if (!sounded && SoundSettings::Global().news.load())
      platform::sound::PlaySound(kSound, platform::sound::SND_ASYNC | platform::sound::SND_FILENAME);
    sounded = true;  // one sound per reply at most
  }
}

void NewsTask::sendToView(WindowHandle view, const Table*, bool first) {
  view_msg::Send(view, view_msg::kNewsHeadlines, first ? 1 : 0, &m_store);
}

// --- one story ---

std::string NewsStoryTask::FileName(int storyId) { return "N" + std::to_string(storyId) + ".txt"; }

NewsStoryTask::NewsStoryTask(const Npp_NewsStoryParams& params) : Npp_SchedulerTaskImpl(0, true), m_params(params) {
  query().AddParam(m_params.m_storyId);
  const std::optional<std::string> bytes =
      cache_files::ReadCacheFile(CacheFile(FileName(m_params.m_storyId)), cache_files::kMaxStoryBytes);
  if (!bytes) return;
  std::string text = platform::text::FromCp1251(*bytes);
  const auto end = text.find_last_not_of(" \t\r\n");
  // "abc" with a line end gives end 2 and keeps 3 characters. A file of blanks alone becomes empty
  // and counts as no story, so the request is still made.
  text.erase(end == std::string::npos ? 0 : end + 1);
  m_text = std::move(text);
  if (!m_text.empty()) setLoadedFromCache();
}

NewsStoryTask::~NewsStoryTask() {
  // A story without text (a refused request) leaves no file, so it is
  // asked for again next time.
  if (!hasData() || m_text.empty()) return;
  // One longer than its reader takes is not kept: it is asked for again.
  const std::string bytes = platform::text::ToCp1251(m_text);
  // Measured in the encoded bytes, the same form and limit that the constructor reads with.
  if (bytes.size() > cache_files::kMaxStoryBytes) {
    Log("NewsStoryTask: story " + std::to_string(m_params.m_storyId) + " is too long to be kept");
    return;
  }
  if (!platform::files::ReplaceFileContents(CacheFile(FileName(m_params.m_storyId)), bytes))
    Log("NewsStoryTask: story " + std::to_string(m_params.m_storyId) + " could not be saved");
}

bool NewsStoryTask::matches(const ViewTaskKey& key) const {
  const auto* other = key.paramsAs<Npp_NewsStoryParams>(task_kind::kNewsStory);
  return other && m_params.isEqual(*other);
}

void NewsStoryTask::about2dispatch(Table* lines) {
  if (!lines) return;
  std::string text = "     ";
  for (const QueryResponse::NEWS_BODY& line : *lines)
    for (const char c : line.Body)
      if (c != '\n' && c != '\r') text += c;
  // Runs after all lines are joined, so a tag split over two records is found too: "A<b" and "r>B"
  // become two indented lines, A and B.
  ReplaceAll(text, "<br>", "\r\n     ");
  m_text = std::move(text);
}

void NewsStoryTask::sendToView(WindowHandle view, const Table*, bool) {
  view_msg::Send(view, view_msg::kNewsStory, static_cast<WPARAM>(m_params.m_storyId), &m_text);
}

// execute has already counted this attempt, so isDue stays false and no later pass asks again; the
// waiting windows must be answered here.
void NewsStoryTask::onSendFailure() {
  broadcastToViews(view_msg::kNewsStory, static_cast<WPARAM>(m_params.m_storyId), &m_text);
}

// --- one instrument's ticks ---

bool TickTask::matches(const ViewTaskKey& key) const {
  const auto* other = key.paramsAs<Npp_TickParams>(task_kind::kTick);
  return other && m_params.isEqual(*other);
}

// Uses just the ticks of this message, not the cumulative rates, and makes at most one Send per
// window however many ticks the message has.
void TickTask::notifyFreshRates(const TickTable* newTicks, const TickTable*) {
  if (!newTicks) return;
  const QueryResponse::TICK* latest = nullptr;
  for (const QueryResponse::TICK& tick : *newTicks)
    if (tick.InstrumentId == m_params.m_instrument) latest = &tick;  // a later tick of the message wins
  if (!latest) return;
  const view_msg::TickPrices prices{latest->Time, latest->Bid, latest->Ask};
  // A copy of the list, so the loop is unaffected if a window attaches or detaches while handling
  // its message.
  const std::vector<WindowHandle> views = attachedViews();
  for (WindowHandle view : views) {
    if (!platform::ui::IsWindow(view)) continue;
    view_msg::Send(view, view_msg::kTable, 0, &prices);
  }
}
