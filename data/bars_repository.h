#pragma once
// BARS_REPOSITORY: the one object through which history charts read and
// store bars. Per instrument and period it keeps a pair of bar cache files
// in the DB folder: the main file "BARS_<iii>_<ppp>.qvb", filled from rates
// archives (and marked empty where the web folder has no archive), and the
// second file ".qva", filled with the bars history charts received from the
// server or built from rates. A retrieve reads the main file and fills its
// trailing gap from the second file.
//
// Every public operation holds the repository lock for its whole length,
// file reads and writes included; messages for the user (a damaged file, a
// file with overlapping segments) are shown after the lock is released.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "data/bar_cache_file.h"

// What a history chart asks of the cache (the fields of its chart
// parameters that matter here).
struct Npp_BarsRange {
  std::int32_t Instrument = 0;
  std::int32_t Period = 0;  // minutes
  OleDateTime From;
  OleDateTime To;
  bool IsUpTillNow = false;  // To is ignored: up to now
};

class Npp_BarsRepositoryPair {
 public:
  // Opens both files and builds their indexes; overlapping segments in
  // either throw KRedBlackTree::EKeyCollision.
  Npp_BarsRepositoryPair(const std::filesystem::path& mainPath, const std::filesystem::path& secondPath);

  // The main file's blocks for the range; a trailing gap is replaced by the
  // second file's blocks for it. Gaps before the last block stay gaps.
  std::unique_ptr<Gpp_BarStore> retrieve(const Npp_BarsRange& range, bool load);
  // Stores a chart reply (newest first) in the second file, unless part of
  // its range is stored there already: the last segment is extended when it
  // ends where the table begins, else a segment is appended.
  void commitTable(const Npp_Table<QueryResponse::BAR>& table);
  // The same for bars in ascending order.
  void commitArray(std::span<const Gpp_Bar> bars);

  Npp_BarsRepositoryFile& main() { return m_main; }
  Npp_BarsRepositoryFile& second() { return m_second; }
  std::vector<std::string> takeNotices();

 private:
  Npp_BarsRepositoryFile m_main;
  Npp_BarsRepositoryFile m_second;
};

class Npp_BarsRepository {
 public:
  // Files go to `folder`; empty: the program's DB folder at first use.
  explicit Npp_BarsRepository(std::filesystem::path folder = {});
  ~Npp_BarsRepository();
  Npp_BarsRepository(const Npp_BarsRepository&) = delete;
  Npp_BarsRepository& operator=(const Npp_BarsRepository&) = delete;

  // "BARS_%03d_%03d" of the instrument and period.
  static std::string keyName(std::int32_t instrument, std::int32_t period);

  // The pair of the key, made with its files on first use; null when its
  // files hold overlapping segments (the user is told once, and the key
  // stays without a pair for the rest of the run). Pairs live as long as the
  // repository.
  Npp_BarsRepositoryPair* getFile(std::int32_t instrument, std::int32_t period);

  // A new store for the range; null when the key has no pair.
  std::unique_ptr<Gpp_BarStore> retrieve(const Npp_BarsRange& range, bool load);
  // A chart reply of more than one record into the second file.
  void commit(std::int32_t instrument, std::int32_t period, const Npp_Table<QueryResponse::BAR>& table);
  // A history chart's fresh bars (more than one) into the second file.
  void commitFresh(std::int32_t instrument, std::int32_t period, std::span<const Gpp_Bar> bars);
  // Imports a rates archive into the main file. Without a spec (or one
  // without instrument and period) the archive spec comes from the file name and
  // the instrument list. False, with the reason, when the name, period,
  // dates or instrument are refused or the archive cannot be read; no file
  // changes then.
  bool importArchive(const std::filesystem::path& path, const ArchiveSpec* spec = nullptr,
                     ArchiveImportError* error = nullptr);
  // Marks the archive spec's range of the main file as known to be empty when it is
  // one gap.
  bool markEmpty(const ArchiveSpec& spec);

  // The archive spec of a file name, looked up in the instrument list.
  static bool specFromName(const std::filesystem::path& path, ArchiveSpec& spec, std::string& reason);

 private:
  Npp_BarsRepositoryPair* getFileLocked(std::int32_t instrument, std::int32_t period,
                                        std::vector<std::string>& notices);
  // Runs the work on the key's pair under the lock, then shows the messages
  // it left; false when the key has no pair.
  template <class Work>
  bool withPair(std::int32_t instrument, std::int32_t period, Work&& work);
  void collectNotices(Npp_BarsRepositoryPair* pair, std::vector<std::string>& notices);
  static void showNotices(const std::vector<std::string>& notices);

  std::filesystem::path m_folder;
  std::map<std::string, std::unique_ptr<Npp_BarsRepositoryPair>> m_pairs;  // null: files unusable
  std::mutex m_lock;
};

extern Npp_BarsRepository BARS_REPOSITORY;

// The caption of the bar cache's error boxes: the application title + " Error".
std::string ErrorCaption();
