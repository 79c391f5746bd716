#pragma once
// ChartTask_H: the task of a historical chart. Its bars come from the bar
// cache first; the gaps of the cache are filled from the rates archives of
// the charts folder (history downloads, at most two at a time), then the
// cache is read again in the background, and the blocks still missing are
// asked of the server one by one (and stored in the cache). Then the task
// is complete: the store goes to the windows, later replies and, for a
// chart up till now, the rates extend its fresh bars.
//
// States, while not complete, advanced by the due check of each pass:
//   plan (first check: the cache's blocks, the downloads started)
//   -> downloads running -> cache read again in the background
//   -> missing blocks asked of the server (WM_USER+216 each)
//   -> complete (WM_USER+217, the store to the windows).
// Offline, the missing blocks are left out and the task completes at once.
//
// Closing the chart while downloads run is safe: the task cancels the gate
// it shares with its download tasks and keeps nothing they use.
#include <memory>

#include "chart/bars/bar_store.h"
#include "data/bars_retrieve_thread.h"
#include "data/history_download.h"
#include "data/tasks/chart_task.h"

class Npp_BarsRepository;

class ChartTask_H : public ChartTask {
 public:
  // `window`: the chart window that made the task, which the downloads
  // report to.
  ChartTask_H(const Npp_ChartParams& params, WindowHandle window, Npp_BarsRepository& repository);
  ChartTask_H(const Npp_ChartParams& params, WindowHandle window);
  // The fresh bars go to the bar cache; the downloads still running are
  // cancelled.
  ~ChartTask_H() override;

  // Complete: when forced. Before: the next step of the preparation, due
  // when it asks the server for a missing block.
  bool isDue() const override;
  // While not complete the downloads and the cache's read are looked at
  // every kPreparePollMs; complete, only replies and rates move it.
  static constexpr int kPreparePollMs = 100;
  int msUntilNextPass() const override { return m_complete ? kNoDeadline : kPreparePollMs; }
  void beforeExecute() override;
  bool dispatch() override;
  void about2dispatch(Table* table) override;
  void onSendFailure() override { m_blockRequestOutstanding = false; }
  void sendToView(WindowHandle view, const Table* table, bool first) override;
  bool hasData() const override { return m_complete; }
  void notifyFreshRates(const TickTable* newTicks, const TickTable* allRates) override;
  void onFreshRates() override;
  void onDetach(WindowHandle view) override;

  const Gpp_BarSeries* series() const override { return m_store.get(); }
  std::shared_ptr<const Gpp_BarSeries> sharedSeries() const override { return m_store; }

  // --- state, for tests and diagnostics ---
  bool isComplete() const { return m_complete; }
  bool isPlanned() const { return m_planned; }
  int plannedDownloads() const { return m_downloadCount; }
  const std::shared_ptr<HistoryDownloadGate>& gate() const { return m_gate; }
  const Gpp_BarStore* store() const { return m_store.get(); }

 protected:
  const char* freshRatesFault() const override { return "ChartTask_H::onFreshRates"; }

 private:
  // The cache's blocks for the chart's range, and the downloads of their
  // gaps (on the first due check, when the task has its owner).
  void plan();
  // One step of the preparation; true when a missing block is to be asked
  // of the server now.
  bool prepare();
  // The downloads have ended and the cache is read again: false while that
  // is still going on.
  bool ready();
  void complete();
  void historyMerge(const Table& table);
  Npp_BarsRange range() const;
  // A store of one gap over the chart's range, for a chart whose cache
  // cannot be read: its bars then all come from the server.
  std::unique_ptr<Gpp_BarStore> gapStore() const;

  WindowHandle m_window;
  Npp_BarsRepository& m_repository;
  bool m_planned = false;
  bool m_blockRequestOutstanding = false;
  bool m_complete = false;
  bool m_retrieveStarted = false;
  std::shared_ptr<Gpp_BarStore> m_store;  // shared with the windows that show it
  HandleArray m_downloads;  // completion events of the planned downloads
  int m_downloadCount = 0;
  std::shared_ptr<BarsRetrieveResult> m_retrieve;  // the background read of the cache
  std::shared_ptr<HistoryDownloadGate> m_gate = std::make_shared<HistoryDownloadGate>();
};
