#include "data/bar_cache_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "foundation/localized_text.h"
#include "foundation/log.h"
#include "platform/files/set_aside.h"
#include "platform/text/text.h"

namespace {

constexpr char kMagic[4] = {'q', 'v', 's', 'k'};
std::atomic<long long> g_lockWaitMs{2000};

// A header that a segment of this format can have, with its bars inside
// the `room` bytes that follow it. Bar bytes read as a header (an extension
// cut off before its header was updated) fail it: a bar's unused word stands
// where the last time is, and its open price's upper half where the flags
// are.
bool PlausibleHeader(const Npp_BarsSegmentHeader& h, std::int64_t room) {
  // Sixteen zero bytes are a hole in the file (a write the system never
  // completed, a file lengthened with nothing in it), not a segment: no
  // segment covers the one second of 1970-01-01 00:00.
  if (h.first == 0 && h.last == 0 && h.count == 0 && h.flags == 0) return false;
  return (h.flags & ~(Npp_BarsRepositoryFile::kDeleted | Npp_BarsRepositoryFile::kImported)) == 0 &&
         h.count >= 0 && h.first <= h.last && h.count * Npp_BarsRepositoryFile::kBarSize <= room;
}

std::int64_t MtimeOf(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// An exclusive lock, waited for a while: another copy of the program holds
// it only for one operation.
bool LockFile(int fd) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_lockWaitMs.load());
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

const Npp_BarsIndexNode& AsNode(const KRedBlackTree::Item& item) { return static_cast<const Npp_BarsIndexNode&>(item); }

// Copies the open file `from` to `to` (replacing it), its holes left holes:
// a file lengthened by gigabytes it never wrote costs neither that much
// time nor that much disk to keep. Empty when done, else the reason.
std::string CopyKeepingHoles(int from, const std::filesystem::path& to) {
  struct stat st {};
  if (fstat(from, &st) != 0) return std::strerror(errno);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) return std::strerror(errno);
  std::string error;
  std::vector<char> buffer(64 * 1024);
  for (off_t pos = 0; pos < st.st_size && error.empty();) {
    // The next bytes the file holds, and where they end; a file system
    // that cannot tell has no holes to skip.
    off_t data = ::lseek(from, pos, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // only a hole is left
    if (data < 0) data = pos;
    off_t hole = ::lseek(from, data, SEEK_HOLE);
    if (hole < 0) hole = st.st_size;
    for (off_t at = data; at < hole && error.empty();) {
      const ssize_t n = ::pread(from, buffer.data(), static_cast<std::size_t>(std::min<off_t>(hole - at, buffer.size())), at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n < 0) error = std::strerror(errno);
        hole = at;
        break;
      }
      for (ssize_t done = 0; done < n && error.empty();) {
        const ssize_t w = ::pwrite(out, buffer.data() + done, static_cast<std::size_t>(n - done), at + done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) error = w < 0 ? std::strerror(errno) : "nothing was written";
        else done += w;
      }
      at += n;
    }
    pos = hole;
  }
  if (error.empty() && ::ftruncate(out, st.st_size) != 0) error = std::strerror(errno);
  if (::close(out) != 0 && error.empty()) error = std::strerror(errno);
  return error;
}

// Reads up to `size` bytes at `offset`; how many came (fewer at the end of
// the file or on an error).
std::size_t ReadUpTo(int fd, std::int64_t offset, char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, data + done, size - done, offset + static_cast<std::int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// The segment headers of a file walked from the first on, for the index and
// the dumps: a read of a few pages serves every header inside it, so a file
// of a quarter of a million empty segments costs tens of reads rather than
// a read (and a size check) per header. A read grows while headers lie
// close together and falls back to one page after a jump over bars, so that
// a file of a few big segments reads little more than its headers' pages.
class HeaderWalk {
 public:
  HeaderWalk(int fd, std::int64_t size) : m_fd(fd), m_size(size) {}

  // The header at `offset` when it is one a segment can have.
  bool Read(std::int64_t offset, Npp_BarsSegmentHeader& header) {
    constexpr std::int64_t kHeader = Npp_BarsRepositoryFile::kSegmentHeaderSize;
    if (offset < Npp_BarsRepositoryFile::kHeaderSize || offset + kHeader > m_size) return false;
    if (offset < m_at || offset + kHeader > m_at + static_cast<std::int64_t>(m_have)) {
      const bool near = m_at >= 0 && offset >= m_at && offset - (m_at + static_cast<std::int64_t>(m_have)) < kPage;
      m_window = near ? std::min(m_window * 2, kMaxWindow) : kPage;
      m_buffer.resize(m_window);
      m_at = offset;
      m_have = ReadUpTo(m_fd, offset, m_buffer.data(), static_cast<std::size_t>(std::min<std::int64_t>(
                                                           static_cast<std::int64_t>(m_window), m_size - offset)));
      if (m_have < static_cast<std::size_t>(kHeader)) return false;
    }
    std::memcpy(&header, m_buffer.data() + (offset - m_at), sizeof header);
    return PlausibleHeader(header, m_size - offset - kHeader);
  }

 private:
  static constexpr std::int64_t kPage = 4096;
  static constexpr std::size_t kMaxWindow = 256 * 1024;
  int m_fd;
  std::int64_t m_size;
  std::vector<char> m_buffer;
  std::int64_t m_at = -1;  // file offset of m_buffer[0]
  std::size_t m_have = 0;
  std::size_t m_window = kPage;
};

}  // namespace

bool Npp_BarsIndexNode::IsLessThan(const Item& other) const { return m_last <= AsNode(other).m_first; }
bool Npp_BarsIndexNode::IsGreaterThan(const Item& other) const { return m_first >= AsNode(other).m_last; }

// One nesting level of open/close; false when the file could not be opened.
class Npp_BarsRepositoryFile::Guard {
 public:
  Guard(Npp_BarsRepositoryFile& file, bool refresh) : m_file(file), m_open(refresh ? file.open() : file.openFile()) {}
  ~Guard() {
    if (m_open) m_file.close();
  }
  explicit operator bool() const { return m_open; }

 private:
  Npp_BarsRepositoryFile& m_file;
  bool m_open;
};

void Npp_BarsRepositoryFile::setLockWait(std::chrono::milliseconds wait) { g_lockWaitMs = wait.count(); }

Npp_BarsRepositoryFile::Npp_BarsRepositoryFile(std::filesystem::path path) : m_path(std::move(path)) {
  std::memcpy(&m_header[0], kMagic, 4);
  buildIndex();
}

Npp_BarsRepositoryFile::~Npp_BarsRepositoryFile() {
  if (m_fd >= 0) ::close(m_fd);
}

bool Npp_BarsRepositoryFile::open() {
  if (m_fd >= 0) {
    ++m_depth;
    return true;
  }
  if (!openFile()) return false;
  if (changedSinceKnown()) {
    try {
      buildIndex();
    } catch (...) {
      close();
      throw;
    }
  }
  return true;
}

bool Npp_BarsRepositoryFile::openFile() {
  if (m_fd >= 0) {
    ++m_depth;
    return true;
  }
  // Twice at most: a damaged file is set aside and a new one made.
  m_openError.clear();
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
      m_openError = std::strerror(errno);
      Log("Bar cache: cannot open " + m_path.string() + ": " + m_openError);
      return false;
    }
    if (!LockFile(fd)) {
      ::close(fd);
      Log("Bar cache: " + m_path.string() + " stays locked by another program");
      return false;
    }
    // The path may have been given to a new file while we waited for the
    // lock (another copy set the old one aside): start again on the new one.
    struct stat byFd {}, byPath {};
    if (fstat(fd, &byFd) != 0 || stat(m_path.c_str(), &byPath) != 0 || byFd.st_ino != byPath.st_ino ||
        byFd.st_dev != byPath.st_dev) {
      ::close(fd);
      continue;
    }
    m_fd = fd;
    m_depth = 1;
    bool damaged = false;
    m_writeError.clear();
    if (createOrCheckHeader(damaged)) return true;
    if (damaged) setAside();
    // A file that could not take its header (a full disk) is removed
    // rather than left empty beside the others: it was empty (made here, or
    // made and never written by a program that died), so nothing is lost,
    // and the lock held keeps every other copy out meanwhile.
    if (!damaged) m_openError = m_writeError.empty() ? "its header could not be written" : m_writeError;
    if (!damaged) ::unlink(m_path.c_str());
    ::close(fd);
    m_fd = -1;
    m_depth = 0;
    if (!damaged) return false;
  }
  return false;
}

bool Npp_BarsRepositoryFile::createOrCheckHeader(bool& damaged) {
  const std::int64_t size = fileSize();
  if (size == 0) {
    // A new file (or one made but never written): the header alone.
    if (!writeAt(0, m_header, sizeof m_header)) return false;
    m_knownSize = -1;
    return true;
  }
  char head[8] = {};
  if (size < kHeaderSize || !readAt(0, head, sizeof head) || std::memcmp(head, kMagic, 4) != 0) {
    damaged = true;
    return false;
  }
  std::memcpy(m_header, head, sizeof head);  // the version is kept as read, never compared
  return true;
}

// A file that is not a bar cache file is kept beside the new one rather than
// emptied, and the user is told.
void Npp_BarsRepositoryFile::setAside() {
  // Bars come again from the server: only the latest copies are kept.
  const platform::files::SetAsideResult moved =
      platform::files::MoveAside(m_path, platform::files::kDamagedSuffix, platform::files::kMaxCacheCopies);
  std::error_code ec;
  if (!moved) std::filesystem::remove(m_path, ec);
  const std::string where = moved ? moved.kept.string() : std::string();
  Log("Bar cache: " + m_path.string() + " is not a bar cache file; " +
      (where.empty() ? std::string("removed") : "kept as " + where));
  std::string notice =
      LocalizedText("Файл кэша баров повреждён и заменён новым: ", "The bar cache file was damaged and replaced: ") +
      m_path.string();
  if (!where.empty()) notice += LocalizedText(". Старый файл сохранён как ", ". The old file was kept as ") + where;
  m_notices.push_back(std::move(notice));
  m_knownSize = -1;
  Clear();
  m_lastSegment = nullptr;
}

void Npp_BarsRepositoryFile::close() {
  if (m_fd < 0 || --m_depth > 0) return;
  if (m_wrote) rememberState();
  m_wrote = false;
  ::close(m_fd);  // also releases the lock
  m_fd = -1;
}

bool Npp_BarsRepositoryFile::changedSinceKnown() const {
  struct stat st {};
  if (fstat(m_fd, &st) != 0) return true;
  return st.st_size != m_knownSize || MtimeOf(st) != m_knownMtime;
}

void Npp_BarsRepositoryFile::rememberState() {
  struct stat st {};
  if (fstat(m_fd, &st) != 0) {
    m_knownSize = -1;
    return;
  }
  m_knownSize = st.st_size;
  m_knownMtime = MtimeOf(st);
}

std::int64_t Npp_BarsRepositoryFile::fileSize() const {
  struct stat st {};
  return fstat(m_fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

bool Npp_BarsRepositoryFile::readAt(std::int64_t offset, void* data, std::size_t size) const {
  return ReadUpTo(m_fd, offset, static_cast<char*>(data), size) == size;
}

bool Npp_BarsRepositoryFile::writeAt(std::int64_t offset, const void* data, std::size_t size) {
  m_wrote = true;
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = pwrite(m_fd, p, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_writeError = n < 0 ? std::strerror(errno) : "nothing was written";
      Log("Bar cache: writing " + m_path.string() + " failed: " + m_writeError);
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// A segment's header and bars in one call, from where they lie (no copy of
// the bars beside their header: an imported year is 25 MB).
bool Npp_BarsRepositoryFile::writeSegmentAt(std::int64_t offset, const Npp_BarsSegmentHeader& header,
                                            std::span<const Gpp_Bar> bars) {
  m_wrote = true;
  iovec parts[2] = {{const_cast<Npp_BarsSegmentHeader*>(&header), sizeof header},
                    {const_cast<Gpp_Bar*>(bars.data()), bars.size_bytes()}};
  ssize_t n;
  do n = pwritev(m_fd, parts, 2, offset);
  while (n < 0 && errno == EINTR);
  // What a short write left, or a failure to report, goes the ordinary way.
  const std::size_t done = n > 0 ? static_cast<std::size_t>(n) : 0;
  const auto* head = reinterpret_cast<const char*>(&header);
  if (done < sizeof header && !writeAt(offset + done, head + done, sizeof header - done)) return false;
  const std::size_t barsDone = done > sizeof header ? done - sizeof header : 0;
  if (barsDone >= bars.size_bytes()) return true;
  const auto* body = reinterpret_cast<const char*>(bars.data());
  return writeAt(offset + sizeof header + barsDone, body + barsDone, bars.size_bytes() - barsDone);
}

bool Npp_BarsRepositoryFile::readHeader(std::int64_t offset, Npp_BarsSegmentHeader& header) const {
  const std::int64_t size = fileSize();
  if (offset < kHeaderSize || offset + kSegmentHeaderSize > size) return false;
  if (!readAt(offset, &header, sizeof header)) return false;
  return PlausibleHeader(header, size - offset - kSegmentHeaderSize);
}

std::vector<std::string> Npp_BarsRepositoryFile::takeNotices() { return std::exchange(m_notices, {}); }

bool Npp_BarsRepositoryFile::buildIndex() {
  Clear();
  m_lastSegment = nullptr;
  m_readableEnd = -1;
  Guard guard(*this, false);
  if (!guard) return false;
  const std::int64_t size = fileSize();
  HeaderWalk walk(m_fd, size);
  std::int64_t pos = kHeaderSize;
  Npp_BarsIndexNode* final = nullptr;
  // The index is built from the headers alone (the bars are skipped), and
  // of at most kMaxSegments of them: more is damage, not a cache, and would
  // cost memory and time without bound.
  for (std::int64_t segments = 0; pos < size && segments < kMaxSegments; ++segments) {
    Npp_BarsSegmentHeader h;
    if (!walk.Read(pos, h)) break;
    final = nullptr;
    if (!(h.flags & kDeleted)) {
      auto node = std::make_unique<Npp_BarsIndexNode>(h.first, h.last, pos);
      Insert(node.get());  // an overlap throws, and the node stays ours
      final = node.release();
    }
    pos += kSegmentHeaderSize + h.count * kBarSize;
  }
  // What follows the last whole segment is a write cut off (by a crash or
  // a full disk) that never counted, or a damaged segment. Reading leaves it
  // where it is; the next write keeps a copy and takes it back.
  m_readableEnd = pos;
  if (pos < size)
    Log(platform::text::FormatC("Bar cache: %s: %lld bytes after the last whole segment (offset %lld) cannot be read",
                                m_path.string().c_str(), static_cast<long long>(size - pos),
                                static_cast<long long>(pos)));
  m_lastSegment = final;
  rememberState();
  return true;
}

bool Npp_BarsRepositoryFile::takeBackUnreadable() {
  const std::int64_t size = fileSize();
  // Once looked at, the end is ours to move: later writes grow the file.
  const std::int64_t readableEnd = std::exchange(m_readableEnd, -1);
  if (readableEnd < kHeaderSize || size <= readableEnd) return size >= 0;
  // The unreadable bytes may be the only trace of bars that a damaged header
  // hides: the whole file is kept beside this one before they go.
  // Bars come again from the server: only the latest copies are kept.
  const platform::files::SetAsideResult name =
      platform::files::FreeSetAsideName(m_path, platform::files::kDamagedSuffix, platform::files::kMaxCacheCopies);
  const std::filesystem::path& kept = name.kept;
  const std::string copyError = kept.empty() ? name.error : CopyKeepingHoles(m_fd, kept);
  if (!copyError.empty()) {
    Log("Bar cache: cannot keep a copy of " + m_path.string() + ": " + copyError + "; nothing written");
    m_readableEnd = readableEnd;
    return false;
  }
  if (ftruncate(m_fd, readableEnd) != 0) {
    Log("Bar cache: cannot shorten " + m_path.string() + ": " + std::strerror(errno));
    m_readableEnd = readableEnd;
    return false;
  }
  m_wrote = true;
  Log(platform::text::FormatC("Bar cache: %s: %lld unreadable bytes taken back; the file was kept as %s",
                              m_path.string().c_str(), static_cast<long long>(size - readableEnd),
                              kept.string().c_str()));
  m_notices.push_back(LocalizedText("Файл кэша баров повреждён после читаемых сегментов: ",
                                    "The bar cache file is damaged after its readable segments: ") +
                      m_path.string() + LocalizedText(". Копия сохранена как ", ". A copy was kept as ") +
                      kept.string());
  return true;
}

bool Npp_BarsRepositoryFile::appendSegment(std::span<const Gpp_Bar> bars, std::int32_t first, std::int32_t last,
                                           std::uint32_t flags) {
  Guard guard(*this, true);
  if (!guard || !takeBackUnreadable()) return false;
  const std::int64_t end = fileSize();
  auto node = std::make_unique<Npp_BarsIndexNode>(first, last, end);
  Insert(node.get());  // an overlap throws before anything is written
  Npp_BarsIndexNode* added = node.release();
  const Npp_BarsSegmentHeader h{first, last, static_cast<std::int32_t>(bars.size()), flags};
  if (!writeSegmentAt(end, h, bars)) {
    if (ftruncate(m_fd, end) != 0) Log("Bar cache: cannot shorten " + m_path.string());
    buildIndex();
    return false;
  }
  m_lastSegment = added;
  return true;
}

namespace {

// The records of a newest-first table, oldest first, from index `from` down
// to record 0.
std::vector<Gpp_Bar> OldestFirst(const Npp_Table<QueryResponse::BAR>& table, std::uint32_t from) {
  std::vector<Gpp_Bar> bars;
  bars.reserve(from + 1);
  for (std::uint32_t i = from + 1; i-- > 0;) bars.emplace_back().assignRecord(table[i]);
  return bars;
}

}  // namespace

bool Npp_BarsRepositoryFile::appendTable(const Npp_Table<QueryResponse::BAR>& table, std::int32_t first,
                                         std::int32_t last) {
  if (table.empty()) return false;
  std::vector<Gpp_Bar> bars = OldestFirst(table, table.size() - 1);
  std::erase_if(bars, [&](const Gpp_Bar& b) { return b.time < first || b.time > last; });
  // A single bar is not worth a segment.
  if (bars.size() <= 1) return false;
  return appendSegment(bars, first, last, 0);
}

bool Npp_BarsRepositoryFile::extendWithTable(const Npp_Table<QueryResponse::BAR>& table, std::int32_t first,
                                             std::int32_t last) {
  if (table.empty()) return extendLast({}, last);
  if (table.size() < 2) return extendLast({}, last);
  return extendLast(OldestFirst(table, table.size() - 2), last);
}

bool Npp_BarsRepositoryFile::extendWithArray(std::span<const Gpp_Bar> bars, std::int32_t first, std::int32_t last) {
  return extendLast(bars.empty() ? bars : bars.subspan(1), last);
}

bool Npp_BarsRepositoryFile::overlapsOtherSegment(std::int32_t first, std::int32_t last) const {
  struct Check : Visitor {
    const Npp_BarsIndexNode* self;
    std::int32_t first, last;
    bool overlap = false;
    void Visit(Item& item) override {
      const auto& n = AsNode(item);
      if (&n != self && n.m_first < last && first < n.m_last) overlap = true;
    }
  } check;
  check.self = m_lastSegment;
  check.first = first;
  check.last = last;
  Walk(check);
  return check.overlap;
}

bool Npp_BarsRepositoryFile::extendLast(std::span<const Gpp_Bar> bars, std::int32_t last) {
  Guard guard(*this, true);
  if (!guard || !m_lastSegment || !takeBackUnreadable()) return false;
  Npp_BarsIndexNode& node = *m_lastSegment;
  Npp_BarsSegmentHeader h;
  if (!readHeader(node.m_offset, h)) return false;
  const std::int64_t barsEnd = node.m_offset + kSegmentHeaderSize + h.count * kBarSize;
  // The segment must end the file, and its new range must stay clear of
  // every other segment, or the file would no longer read back.
  if (barsEnd != fileSize() || last < h.first || overlapsOtherSegment(h.first, last)) {
    Log("Bar cache: " + m_path.string() + ": the last segment cannot be extended");
    return false;
  }
  // The bars first, then the header that counts them.
  if (!bars.empty() && !writeAt(barsEnd, bars.data(), bars.size_bytes())) {
    if (ftruncate(m_fd, barsEnd) != 0) Log("Bar cache: cannot shorten " + m_path.string());
    return false;
  }
  h.count += static_cast<std::int32_t>(bars.size());
  h.last = last;
  if (!writeAt(node.m_offset, &h, sizeof h)) {
    if (ftruncate(m_fd, barsEnd) != 0) Log("Bar cache: cannot shorten " + m_path.string());
    return false;
  }
  node.m_last = last;
  return true;
}

std::unique_ptr<Gpp_BarStore> Npp_BarsRepositoryFile::plan(std::int32_t from, std::int32_t to, std::int32_t period) {
  Guard guard(*this, true);  // brings the index up to date when it can
  auto store = std::make_unique<Gpp_BarStore>(period);
  struct Planner : Visitor {
    Gpp_BarStore* store;
    std::int32_t c, to;
    void Visit(Item& item) override {
      const auto& n = AsNode(item);
      if (!(c < n.m_last && (to == 0 || n.m_first < to))) return;
      if (c < n.m_first) {
        store->addBlock(std::make_unique<Gpp_BarBlock>(c, n.m_first));
        c = n.m_first;
      }
      const std::int32_t e = to == 0 ? n.m_last : std::min(to, n.m_last);
      store->addBlock(std::make_unique<Gpp_BarBlock>(c, e, n.m_offset));
      c = n.m_last;
    }
  } planner;
  planner.store = store.get();
  planner.c = from;
  planner.to = to;
  Walk(planner);
  if (to == 0 || planner.c < to) store->addBlock(std::make_unique<Gpp_BarBlock>(planner.c, to));
  return store;
}

std::unique_ptr<Gpp_BarStore> Npp_BarsRepositoryFile::planAndLoad(std::int32_t period, std::int32_t from,
                                                                  std::int32_t to, bool load) {
  Guard guard(*this, true);
  auto store = plan(from, to, period);
  if (load)
    for (int i = 0; i < store->blockCount(); ++i)
      if (store->block(i)->hasData()) loadBlock(*store->block(i));
  return store;
}

std::int32_t Npp_BarsRepositoryFile::barTime(std::int64_t barsAt, std::int32_t i) const {
  std::int32_t t = 0;
  readAt(barsAt + i * kBarSize, &t, sizeof t);
  return t;
}

// Binary searches over the file, one 4-byte read per probe.
std::int32_t Npp_BarsRepositoryFile::firstIndexAtOrAfter(std::int64_t barsAt, std::int32_t count,
                                                         std::int32_t t) const {
  std::int32_t lo = 0, hi = count;  // the answer lies in [lo, hi]
  while (lo < hi) {
    const std::int32_t m = lo + (hi - lo) / 2;
    if (barTime(barsAt, m) < t)
      lo = m + 1;
    else
      hi = m;
  }
  return lo;
}

std::int32_t Npp_BarsRepositoryFile::lastIndexAtOrBefore(std::int64_t barsAt, std::int32_t count,
                                                         std::int32_t t) const {
  std::int32_t lo = 0, hi = count;  // the first bar after t lies in [lo, hi]
  while (lo < hi) {
    const std::int32_t m = lo + (hi - lo) / 2;
    if (t < barTime(barsAt, m))
      hi = m;
    else
      lo = m + 1;
  }
  return lo - 1;
}

bool Npp_BarsRepositoryFile::loadBlock(Gpp_BarBlock& block) {
  if (!block.hasData()) return false;
  Guard guard(*this, false);
  if (!guard) return false;
  Npp_BarsSegmentHeader h;
  if (!readHeader(block.m_position, h)) {
    Log(platform::text::FormatC("Bar cache: %s: no segment at %lld", m_path.string().c_str(),
                                static_cast<long long>(block.m_position)));
    return false;
  }
  const std::int64_t barsAt = block.m_position + kSegmentHeaderSize;
  block.m_closesOpen = !(h.flags & kImported);
  block.release();
  if (h.count == 0) return true;
  const std::int32_t i0 = firstIndexAtOrAfter(barsAt, h.count, block.m_from);
  const std::int32_t i1 = block.m_to == 0 ? h.count - 1 : lastIndexAtOrBefore(barsAt, h.count, block.m_to);
  if (i1 < i0) return true;
  if (!block.allocate(i1 - i0 + 1)) return false;
  if (!readAt(barsAt + i0 * kBarSize, block.data(), static_cast<std::size_t>(block.size()) * kBarSize)) {
    block.release();
    return false;
  }
  dropBarsOutside(block);
  return true;
}

// The searches assume ascending bars; a damaged segment may not have them.
// Whatever its bars, a block keeps only those of its range.
void Npp_BarsRepositoryFile::dropBarsOutside(Gpp_BarBlock& block) const {
  auto inside = [&](const Gpp_Bar& b) { return b.time >= block.m_from && (block.m_to == 0 || b.time <= block.m_to); };
  const auto kept = std::count_if(block.begin(), block.end(), inside);
  if (kept == block.size()) return;
  Log(platform::text::FormatC("Bar cache: %s: the segment at %lld is out of order", m_path.string().c_str(),
                              static_cast<long long>(block.m_position)));
  std::vector<Gpp_Bar> bars;
  std::copy_if(block.begin(), block.end(), std::back_inserter(bars), inside);
  block.allocate(static_cast<std::int32_t>(bars.size()));
  std::copy(bars.begin(), bars.end(), block.begin());
}

bool Npp_BarsRepositoryFile::deleteSegment(const Gpp_BarBlock& block, bool rebuild) {
  if (!block.hasData()) return false;
  Guard guard(*this, false);
  if (!guard) return false;
  Npp_BarsSegmentHeader h;
  if (!readHeader(block.m_position, h)) return false;
  h.flags |= kDeleted;
  if (!writeAt(block.m_position + 12, &h.flags, sizeof h.flags)) return false;
  if (rebuild) buildIndex();
  return true;
}

void Npp_BarsRepositoryFile::deleteSegments(const Gpp_BarStore& store) {
  Guard guard(*this, false);
  for (int i = 0; i < store.blockCount(); ++i) deleteSegment(*store.block(i), false);
  buildIndex();
}

bool Npp_BarsRepositoryFile::importArchive(const std::filesystem::path& archive, const ArchiveSpec& spec,
                                           ArchiveImportError* error) {
  Guard guard(*this, true);
  if (!guard) {
    if (error)
      *error = {ArchiveImportError::NoBarFile, 0,
                "the bar cache file " + m_path.string() + " cannot be opened: " +
                    (m_openError.empty() ? std::string("unknown reason") : m_openError)};
    return false;
  }
  const auto planned = plan(spec.fromTime(), spec.toTime(), spec.m_period);
  if (planned->isComplete()) return true;
  std::vector<Gpp_Bar> bars;
  const ArchiveBounds bounds = ArchiveBounds::of(spec);
  if (!ReadRatesArchive(archive, bars, error, &bounds)) return false;
  m_writeError.clear();
  if (writeImported(bars, spec, *planned)) return true;
  // The archive is sound: the user learns why the cache could not take it
  // (a full disk, most often), and the file stays for another try.
  if (error)
    *error = {ArchiveImportError::NoBarFile, 0,
              "the bar cache file " + m_path.string() + " cannot be written: " +
                  (m_writeError.empty() ? std::string("unknown reason") : m_writeError)};
  return false;
}

// The new segment is written flagged as deleted, then the segments it
// replaces are flagged, then it is made live: a crash at any point leaves a
// file whose live segments never overlap (at worst part of the range is a
// gap again, to be fetched once more).
bool Npp_BarsRepositoryFile::writeImported(std::span<const Gpp_Bar> bars, const ArchiveSpec& spec,
                                           const Gpp_BarStore& replaced) {
  if (!takeBackUnreadable()) return false;
  const std::int64_t end = fileSize();
  const Npp_BarsSegmentHeader h{spec.fromTime(), spec.toTime(), static_cast<std::int32_t>(bars.size()),
                                kImported | kDeleted};
  if (!writeSegmentAt(end, h, bars)) {
    if (ftruncate(m_fd, end) != 0) Log("Bar cache: cannot shorten " + m_path.string());
    return false;
  }
  for (int i = 0; i < replaced.blockCount(); ++i) deleteSegment(*replaced.block(i), false);
  const std::uint32_t live = kImported;
  const bool ok = writeAt(end + 12, &live, sizeof live);
  buildIndex();
  return ok;
}

bool Npp_BarsRepositoryFile::markEmpty(const ArchiveSpec& spec) {
  Guard guard(*this, true);
  if (!guard) return false;
  if (!plan(spec.fromTime(), spec.toTime(), spec.m_period)->isSingleGap()) return false;
  return appendSegment({}, spec.fromTime(), spec.toTime(), kImported);
}

std::vector<Npp_BarsRepositoryFile::SegmentInfo> Npp_BarsRepositoryFile::segments() {
  std::vector<SegmentInfo> out;
  Guard guard(*this, false);
  if (!guard) return out;
  const std::int64_t size = fileSize();
  HeaderWalk walk(m_fd, size);
  for (std::int64_t pos = kHeaderSize; pos < size && static_cast<std::int64_t>(out.size()) < kMaxSegments;) {
    SegmentInfo info;
    info.offset = pos;
    if (!walk.Read(pos, info.header)) break;
    out.push_back(info);
    pos += kSegmentHeaderSize + info.header.count * kBarSize;
  }
  return out;
}

std::vector<Gpp_Bar> Npp_BarsRepositoryFile::segmentBars(std::int64_t offset) {
  std::vector<Gpp_Bar> bars;
  Guard guard(*this, false);
  Npp_BarsSegmentHeader h;
  if (!guard || !readHeader(offset, h)) return bars;
  bars.resize(static_cast<std::size_t>(h.count));
  if (!readAt(offset + kSegmentHeaderSize, bars.data(), bars.size() * sizeof(Gpp_Bar))) bars.clear();
  return bars;
}
