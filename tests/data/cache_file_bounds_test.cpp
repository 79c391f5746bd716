// The files of the CACHE folder read within a bound of their kind: a file
// over it (here a sparse one of 3 GiB, which reading would fill with
// gigabytes of zeros) or an entry that is no regular file is refused before
// anything is read, set aside as "<file>.damaged", told once, and the
// reader goes on as without the file. The writers never put in place a file
// their reader would refuse.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "data/cache_files.h"
#include "data/instrument_list.h"
#include "data/npp_table.h"
#include "data/query_response.h"
#include "data/tasks/news_stores.h"
#include "data/tasks/news_tasks.h"
#include "foundation/xml/writer.h"
#include "platform/files/set_aside.h"
#include "platform/paths/paths.h"
#include "platform/ui/dialogs.h"
#include "tests/data/task_test_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;

constexpr std::uint64_t kSparseBytes = std::uint64_t{3} << 30;

// A file of `size` bytes that holds none: a hole the file system does not
// store.
void MakeSparse(const fs::path& path, std::uint64_t size) {
  testsupport::WriteFile(path, "");
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0) << path;
}

struct Kind {
  const char* what;
  std::string file;  // in the CACHE folder
  std::uint64_t bound;
  // Reads the file as its owner does; true when the reader took something
  // from it.
  std::function<bool(const fs::path&)> read;
};

std::vector<Kind> Kinds() {
  return {
      {"an open trades cache", "TRADES.xml", cache_files::kMaxTableCacheBytes,
       [](const fs::path& path) {
         Npp_Table<QueryResponse::TRADES> table;
         const bool loaded = table.loadXml(path);
         return loaded || !table.empty();
       }},
      {"the orders journal's cache", "HISTORY_20090105_today.xml", cache_files::kMaxTableCacheBytes,
       [](const fs::path& path) {
         Npp_Table<QueryResponse::HISTORY> table;
         return table.loadXml(path) || !table.empty();
       }},
      {"the news store", "NewsRU.xml", cache_files::kMaxStoreBytes,
       [](const fs::path& path) {
         NewsStore store;
         store.add(1, "kept", 0, OleDateTime(2009, 1, 2, 3, 4, 5));
         const bool loaded = store.load(path);
         // A file that gives nothing leaves the store as it was.
         return loaded || store.size() != 1 || store.at(0).header != "kept";
       }},
      {"the system-message store", "SysMessages.xml", cache_files::kMaxStoreBytes,
       [](const fs::path& path) {
         SysMessageStore store;
         const bool loaded = store.load(path);
         return loaded || store.size() != 0;
       }},
      {"the instrument list", "ii.xml", cache_files::kMaxInstrumentsBytes,
       [](const fs::path& path) {
         InstrumentList list;
         const bool loaded = list.LoadXml(path);
         return loaded || list.GetCount() != 0;
       }},
      {"a news story", "N12.txt", cache_files::kMaxStoryBytes,
       [](const fs::path&) {
         NewsStoryTask task(Npp_NewsStoryParams(12));
         return task.hasData() || !task.text().empty();
       }},
  };
}

class CacheFileBounds : public ::testing::Test {
 protected:
  // Notices another test posted are shown to that test's handler, not
  // counted here.
  void SetUp() override {
    EXPECT_TRUE(ui::WaitForPostedNotices(20000));
    previous = ui::SetDialogHandler(boxes);
  }
  void TearDown() override { ui::SetDialogHandler(previous); }

  // The notices shown since the last call, once every posted one was shown.
  std::vector<std::string> Told() {
    EXPECT_TRUE(ui::WaitForPostedNotices(20000));
    std::vector<std::string> texts;
    const auto records = boxes->Records();
    for (std::size_t i = seen; i < records.size(); ++i) texts.push_back(records[i].text);
    seen = records.size();
    return texts;
  }

  testsupport::ScopedHome home;
  std::shared_ptr<ui::ScriptedDialogs> boxes = std::make_shared<ui::ScriptedDialogs>();
  std::shared_ptr<ui::DialogHandler> previous;
  std::size_t seen = 0;
};

}  // namespace

TEST_F(CacheFileBounds, AFileOverItsBoundIsSetAsideUnreadWithinSecondsAndLittleMemory) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.what);
    const fs::path path = platform::paths::CacheFolder() / kind.file;
    const fs::path kept = path.string() + ".damaged";
    MakeSparse(path, kSparseBytes);
    const std::size_t before = testsupport::ResidentBytes();
    const auto start = std::chrono::steady_clock::now();
    bool took = true;
    std::size_t peak = 0;
    {
      testsupport::RssSampler rss;
      took = kind.read(path);
      peak = rss.PeakBytes();
    }
    const auto took_for = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(took) << "the reader went on as without the file";
    EXPECT_LT(took_for, std::chrono::seconds(20)) << "seconds, not the minutes a read of 3 GiB takes";
    EXPECT_LT(peak, before + (std::size_t{256} << 20)) << "the file was read into memory";
    EXPECT_FALSE(fs::exists(path));
    ASSERT_TRUE(fs::exists(kept)) << "set aside by its name";
    EXPECT_EQ(fs::file_size(kept), kSparseBytes) << "its bytes kept";
    const std::vector<std::string> told = Told();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("Файл кэша " + path.string() + " слишком велик"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(std::to_string(kind.bound) + " байт"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("не читался и переименован в " + kept.string()), std::string::npos) << told[0];
    fs::remove(kept);
    // A file within its bound is read as before.
    testsupport::WriteFile(path, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<X>\r\n\t<R/>\r\n</X>");
    EXPECT_TRUE(kind.read(path));
    EXPECT_TRUE(Told().empty());
    fs::remove(path);
  }
}

TEST_F(CacheFileBounds, AnEntryThatIsNoFileIsSetAsideUnopened) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.what);
    const fs::path path = platform::paths::CacheFolder() / kind.file;
    const fs::path kept = path.string() + ".damaged";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Read on a thread of its own: a reader that opened the FIFO would wait
    // there for a writer for ever. The test then gives it one that closes
    // at once, so that it ends, and fails.
    auto done = std::make_shared<std::promise<bool>>();
    std::future<bool> took = done->get_future();
    std::thread([read = kind.read, path, done] { done->set_value(read(path)); }).detach();
    if (took.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the read waited on the FIFO";
      for (const fs::path& end : {path, kept}) {
        const int fd = ::open(end.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
      }
    }
    EXPECT_FALSE(took.get());
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(kept))) << "the FIFO itself moved aside";
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    fs::remove(kept);
  }
}

TEST_F(CacheFileBounds, AFileThatCannotBeSetAsideIsToldOnceAndNeverRead) {
  const fs::path path = platform::paths::CacheFolder() / "SysMessages.xml";
  // Every name a copy could take is taken, and the oldest copy is a folder
  // that cannot make way: the set-aside fails.
  fs::create_directories(path.string() + ".damaged/inside");
  testsupport::WriteFile(path.string() + ".damaged.2", "x");
  MakeSparse(path, kSparseBytes);
  for (int read = 0; read < 3; ++read) {
    SysMessageStore store;
    EXPECT_FALSE(store.load(path));
  }
  const std::vector<std::string> told = Told();
  ASSERT_EQ(told.size(), 1u) << "told at the first read only";
  EXPECT_NE(told[0].find("отложить его не удалось: На этом месте каталог"), std::string::npos) << told[0];
  EXPECT_EQ(fs::file_size(path), kSparseBytes) << "left where it is";
}

// The program rebuilds its caches from the server: a second damage keeps
// the first copy beside its own, a later one makes the oldest give way, so
// ten damaged starts never leave ten copies of a gigabyte.
TEST_F(CacheFileBounds, DamagedCachesKeepOnlyTheLatestCopies) {
  const fs::path path = platform::paths::CacheFolder() / "SysMessages.xml";
  for (int damage = 1; damage <= 2; ++damage) {
    MakeSparse(path, kSparseBytes + damage);
    SysMessageStore store;
    EXPECT_FALSE(store.load(path));
  }
  EXPECT_EQ(fs::file_size(path.string() + ".damaged"), kSparseBytes + 1) << "the first copy kept";
  EXPECT_EQ(fs::file_size(path.string() + ".damaged.2"), kSparseBytes + 2) << "the second beside it";
  for (int damage = 3; damage <= 10; ++damage) {
    MakeSparse(path, kSparseBytes + damage);
    SysMessageStore store;
    EXPECT_FALSE(store.load(path));
  }
  EXPECT_EQ(fs::file_size(path.string() + ".damaged"), kSparseBytes + 9) << "the older of the two latest";
  EXPECT_EQ(fs::file_size(path.string() + ".damaged.2"), kSparseBytes + 10) << "the newest last";
  EXPECT_FALSE(fs::exists(path.string() + ".damaged.3"));
  EXPECT_EQ(platform::files::CountSetAside(path).count, 2);
}

// Every volume the views show needs the instrument list: a cache of it that
// does not read (random bytes within its bound) is set aside and told as
// one over its bound is, and one over its bound met on a logged-on start,
// when the list comes from the server and the close writes it over the
// cache, is kept and told first. A sound cache is left alone.
TEST_F(CacheFileBounds, AnInstrumentCacheThatDoesNotReadIsTold) {
  const fs::path path = platform::paths::CacheFolder() / "ii.xml";
  std::string noise(4000, 'x');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251 + 1);
  std::replace(noise.begin(), noise.end(), '<', '.');
  testsupport::WriteFile(path, noise);
  InstrumentList list;
  EXPECT_FALSE(list.LoadXml(path));
  std::vector<std::string> told = Told();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(path.string() + " повреждён и прочитан не был. Он переименован в " + path.string() +
                         ".damaged"),
            std::string::npos)
      << told[0];
  EXPECT_EQ(testsupport::ReadFile(path.string() + ".damaged"), noise);

  MakeSparse(path, cache_files::kMaxInstrumentsBytes + 1);
  cache_files::SetAsideIfUnreadable(path, cache_files::kMaxInstrumentsBytes);
  told = Told();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("слишком велик"), std::string::npos) << told[0];
  EXPECT_EQ(fs::file_size(path.string() + ".damaged.2"), cache_files::kMaxInstrumentsBytes + 1);
  EXPECT_FALSE(fs::exists(path));

  const std::string sound = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<INSTRUMENTS/>";
  testsupport::WriteFile(path, sound);
  cache_files::SetAsideIfUnreadable(path, cache_files::kMaxInstrumentsBytes);
  EXPECT_TRUE(Told().empty());
  EXPECT_EQ(testsupport::ReadFile(path), sound);
}

TEST_F(CacheFileBounds, AWriterPutsNothingInPlaceThatItsReaderWouldRefuse) {
  const fs::path path = platform::paths::CacheFolder() / "NewsRU.xml";
  const std::string older = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<NEWS/>";
  testsupport::WriteFile(path, older);
  const auto entries = [](int count) {
    return [count](XML_Parser::Writer& writer) {
      writer.OpenElement("NEWS");
      for (int i = 0; i < count; ++i) writer.WriteTextElement("header", std::string(90, 'h'));
      writer.CloseElement("NEWS");
    };
  };
  struct Case {
    const char* what;
    int entries;
    bool written;
  } cases[] = {
      {"within the bound", 10, true},
      {"over the bound", 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cache_files::SaveCacheFile(path, 1500, entries(c.entries)), c.written);
    const std::string now = testsupport::ReadFile(path);
    if (c.written) {
      EXPECT_NE(now, older);
      EXPECT_LE(now.size(), 1500u);
    } else {
      EXPECT_EQ(now, older) << "the older file stays";
    }
    EXPECT_FALSE(fs::exists(path.string() + ".new")) << "nothing left beside it";
    testsupport::WriteFile(path, older);
  }
  // A story longer than its reader takes leaves no file; it is asked for
  // again next time.
  QueryResponse::NEWS_BODY body;
  body.Body = std::string(cache_files::kMaxStoryBytes, 'b');
  {
    NewsStoryTask task(Npp_NewsStoryParams(7));
    ASSERT_TRUE(datatest::Deliver(task, datatest::TableOf({body})));
    ASSERT_TRUE(task.hasData());
  }
  EXPECT_FALSE(fs::exists(platform::paths::CacheFolder() / "N7.txt"));
}
