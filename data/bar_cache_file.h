#pragma once
// One bar cache file (".qvb" or ".qva"): the header "qvsk" + version 1, then
// segments back to back, each a 16-byte header (first time, last time, bar
// count, flags: bit 0 deleted, bit 1 imported) and its bars (48 bytes each,
// ascending time). A segment covers the interval [first, last] it states,
// whatever bars it holds; a segment without bars marks its interval as known
// to be empty. Segments are appended, the last one extended, or flagged as
// deleted; the file never shrinks except when a write that failed or was cut
// off is taken back, which only a write does (after keeping a copy): reading
// never changes the file.
//
// The live segments are kept in an index ordered by interval (overlapping
// segments are refused with KRedBlackTree::EKeyCollision), from which a time
// range is answered by a plan: stored blocks to read and gaps to fetch.
//
// The file is opened for each operation, under an exclusive advisory lock so
// that a second copy of the program cannot write it meanwhile, and closed
// afterwards; when another program changed it in between, the index is built
// again first. Data is written before the header that makes it count, so a
// crash leaves the previous state readable. No lock of its own: the bar
// repository serialises every call.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "chart/bars/bar_store.h"
#include "data/archive_spec.h"
#include "data/npp_table.h"
#include "data/query_response.h"
#include "data/rates_archive.h"
#include "foundation/containers/red_black_tree.h"

struct Npp_BarsSegmentHeader {
  std::int32_t first = 0;
  std::int32_t last = 0;
  std::int32_t count = 0;
  std::uint32_t flags = 0;
};
static_assert(sizeof(Npp_BarsSegmentHeader) == 16);

// One live segment in the index: less than another when it ends at or
// before the other's start, greater when it starts at or after the other's
// end; overlapping segments are neither.
class Npp_BarsIndexNode : public KRedBlackTree::Item {
 public:
  Npp_BarsIndexNode(std::int32_t first, std::int32_t last, std::int64_t offset)
      : m_first(first), m_last(last), m_offset(offset) {}
  bool IsLessThan(const Item& other) const override;
  bool IsGreaterThan(const Item& other) const override;

  std::int32_t m_first;
  std::int32_t m_last;
  std::int64_t m_offset;  // of the segment header
};

class Npp_BarsRepositoryFile : public KRedBlackTree {
 public:
  static constexpr std::uint32_t kDeleted = 1;
  static constexpr std::uint32_t kImported = 2;
  static constexpr std::int64_t kHeaderSize = 8;
  static constexpr std::int64_t kSegmentHeaderSize = 16;
  static constexpr std::int64_t kBarSize = 48;
  // The most segments a file's index takes: a segment is one download or
  // import of a range, a file holds tens to a few thousand; what follows
  // the last is read as a damaged end.
  static constexpr std::int64_t kMaxSegments = std::int64_t{1} << 18;

  // Builds the index; overlapping live segments throw EKeyCollision.
  explicit Npp_BarsRepositoryFile(std::filesystem::path path);
  ~Npp_BarsRepositoryFile() override;

  // Opens (creating it when missing) and locks the file for an operation,
  // checks its header and brings the index up to date; calls nest, and each
  // needs its close. False when the file cannot be opened or stays locked
  // by another program.
  bool open();
  void close();
  // Rebuilds the index from the file; false when it cannot be opened.
  bool buildIndex();

  // Appends a segment of the bars (ascending) covering [first, last]; false
  // when nothing could be written. A segment overlapping a live one throws
  // EKeyCollision and writes nothing.
  bool appendSegment(std::span<const Gpp_Bar> bars, std::int32_t first, std::int32_t last, std::uint32_t flags);
  // Appends the records of a table (newest first) that lie in [first,
  // last], when more than one does; false when nothing was appended.
  bool appendTable(const Npp_Table<QueryResponse::BAR>& table, std::int32_t first, std::int32_t last);
  // Lengthens the segment that ends the file with the new bars but their
  // oldest one (it repeats the segment's last bar) and moves its last time
  // to `last`. The caller checks that the segment ends where the bars
  // begin. False when there is no such segment, or the new range would
  // overlap another segment.
  bool extendWithTable(const Npp_Table<QueryResponse::BAR>& table, std::int32_t first, std::int32_t last);
  bool extendWithArray(std::span<const Gpp_Bar> bars, std::int32_t first, std::int32_t last);

  // Blocks covering [from, to) (to 0: up to now) from the index: stored
  // blocks where live segments are, gaps between them; nothing is read.
  std::unique_ptr<Gpp_BarStore> plan(std::int32_t from, std::int32_t to, std::int32_t period);
  // plan, then with load every stored block read.
  std::unique_ptr<Gpp_BarStore> planAndLoad(std::int32_t period, std::int32_t from, std::int32_t to, bool load);
  // Reads the bars of a stored block that lie in [from, to] (to 0: all from
  // `from` on) and sets its flag when the segment was not imported.
  bool loadBlock(Gpp_BarBlock& block);
  // Flags the block's whole segment as deleted, then with rebuild builds
  // the index again; false for a gap or an unreadable segment.
  bool deleteSegment(const Gpp_BarBlock& block, bool rebuild);
  void deleteSegments(const Gpp_BarStore& store);

  // The main file's rates archives: the archive's bars as one imported
  // segment over the archive spec's range, replacing every segment that overlaps
  // it. True without reading the archive when the range is stored already.
  bool importArchive(const std::filesystem::path& archive, const ArchiveSpec& spec,
                     ArchiveImportError* error = nullptr);
  // An empty imported segment over the archive spec's range when the whole range
  // is one gap (an archive the web folder does not have).
  bool markEmpty(const ArchiveSpec& spec);

  // The live segment that ends the file; null when the file ends with a
  // deleted segment or has none.
  const Npp_BarsIndexNode* lastSegment() const { return m_lastSegment; }
  const std::filesystem::path& path() const { return m_path; }

  // Every segment of the file in file order, deleted ones too (for dumps),
  // up to kMaxSegments.
  struct SegmentInfo {
    std::int64_t offset = 0;
    Npp_BarsSegmentHeader header;
  };
  std::vector<SegmentInfo> segments();
  // The bars of one segment, whole.
  std::vector<Gpp_Bar> segmentBars(std::int64_t offset);

  // Messages for the user gathered by the operations (a damaged file set
  // aside); the caller shows them once it holds no lock.
  std::vector<std::string> takeNotices();

  // How long an operation waits for another program's lock.
  static void setLockWait(std::chrono::milliseconds wait);

 private:
  class Guard;
  bool openFile();
  bool createOrCheckHeader(bool& damaged);
  void setAside();
  bool changedSinceKnown() const;
  void rememberState();
  bool readHeader(std::int64_t offset, Npp_BarsSegmentHeader& header) const;
  bool writeAt(std::int64_t offset, const void* data, std::size_t size);
  bool writeSegmentAt(std::int64_t offset, const Npp_BarsSegmentHeader& header, std::span<const Gpp_Bar> bars);
  bool readAt(std::int64_t offset, void* data, std::size_t size) const;
  std::int64_t fileSize() const;
  bool extendLast(std::span<const Gpp_Bar> bars, std::int32_t last);
  // Before a write: bytes after the last readable segment are cut off, once
  // a copy of the whole file is kept under the next free name of its
  // set-aside copies ("<name>.damaged", "<name>.damaged.2", ...) and the user
  // told.
  // False when that cannot be done (nothing is then written).
  bool takeBackUnreadable();
  bool overlapsOtherSegment(std::int32_t first, std::int32_t last) const;
  std::int32_t barTime(std::int64_t barsAt, std::int32_t i) const;
  std::int32_t firstIndexAtOrAfter(std::int64_t barsAt, std::int32_t count, std::int32_t t) const;
  std::int32_t lastIndexAtOrBefore(std::int64_t barsAt, std::int32_t count, std::int32_t t) const;
  void dropBarsOutside(Gpp_BarBlock& block) const;
  bool writeImported(std::span<const Gpp_Bar> bars, const ArchiveSpec& spec, const Gpp_BarStore& replaced);

  std::uint32_t m_header[2] = {0, 1};  // magic and version
  std::filesystem::path m_path;
  int m_fd = -1;
  int m_depth = 0;  // nested opens
  bool m_wrote = false;
  Npp_BarsIndexNode* m_lastSegment = nullptr;
  std::int64_t m_readableEnd = -1;  // end of the last whole segment, as the index saw it
  // The file as the index last saw it; another program's change shows as a
  // different size or modification time.
  std::int64_t m_knownSize = -1;
  std::int64_t m_knownMtime = 0;
  std::vector<std::string> m_notices;
  std::string m_writeError;  // the system's reason of the last failed write
  std::string m_openError;   // the system's reason the file could not be opened or made
};
