#pragma once
#include <functional>
// What paints a chart view's chart area: the graph itself, or a text in its
// place while the chart waits for its data.
#include <QFont>
#include <QPainter>
#include <string>

class Gpp_ChartView;

class Gpp_ChartPainter {
 public:
  explicit Gpp_ChartPainter(Gpp_ChartView& view) : m_view(view) {}
  virtual ~Gpp_ChartPainter() = default;
  // Paints the area below the caption.
  virtual void paint(QPainter& painter) = 0;
  // Whether mouse and key input reach the graph.
  virtual bool acceptsMouse() const = 0;
  virtual bool acceptsKeys() const = 0;
  // Whether the chart must be repainted.
  virtual bool onDoubleClick(int x, int y);
  // Whether the next bar delivery may put the graph in its place.
  virtual bool isFinished() const = 0;
  // The name the harness and the UI dump print.
  virtual const char* name() const = 0;

 protected:
  Gpp_ChartView& m_view;
};

class Gpp_GraphPainter : public Gpp_ChartPainter {
 public:
  using Gpp_ChartPainter::Gpp_ChartPainter;
  void paint(QPainter& painter) override;
  bool acceptsMouse() const override { return true; }
  bool acceptsKeys() const override { return true; }
  bool isFinished() const override { return true; }
  const char* name() const override { return "graph"; }
};

// "Загрузка..." until the first bars; a historical chart adds the bytes
// downloaded so far and the state of its download, a chart waiting for the
// instrument list says so.
class Gpp_LoadingPainter : public Gpp_ChartPainter {
 public:
  using Gpp_ChartPainter::Gpp_ChartPainter;
  void paint(QPainter& painter) override;
  bool acceptsMouse() const override { return false; }
  bool acceptsKeys() const override { return false; }
  bool isFinished() const override { return true; }
  const char* name() const override { return "loading"; }

  // Starts over: no bytes, no status.
  void reset() {
    m_bytes = 0;
    m_status.clear();
    changed();
  }
  void addBytes(long long bytes) {
    m_bytes += bytes;
    changed();
  }
  void setStatus(std::string status) {
    m_status = std::move(status);
    changed();
  }
  // The text shown ("\n" between lines).
  std::string text() const;
  // Told the new text after every change (the probe lists them in order).
  void setTextObserver(std::function<void(const std::string&)> observer) { m_observer = std::move(observer); }

 private:
  void changed() {
    if (m_observer) m_observer(text());
  }
  long long m_bytes = 0;
  std::string m_status;
  std::function<void(const std::string&)> m_observer;
};

// The progress of a strategy's optimisation, white on black, in place of
// the chart until the optimiser is done; a double click asks to stop it.
class Gpp_OptimizationPainter : public Gpp_ChartPainter {
 public:
  using Gpp_ChartPainter::Gpp_ChartPainter;
  void paint(QPainter& painter) override;
  bool acceptsMouse() const override;
  bool acceptsKeys() const override { return false; }
  bool onDoubleClick(int x, int y) override;
  bool isFinished() const override { return false; }
  const char* name() const override { return "optimization"; }

  // A new optimisation of `total` passes starts now.
  void reset(int total);
  // Passes done and the best profit so far, now.
  void progress(int done, double bestProfit);
  bool stopped() const { return m_stopped; }
  std::string text() const;

 private:
  int m_done = 0;
  int m_total = 0;
  double m_bestProfit = 0;
  bool m_stopped = false;
  long long m_start = 0;         // seconds
  long long m_lastProgress = 0;  // seconds
};

// The caption font of the chart's texts: Verdana, 11 pixels, semi-bold.
QFont Gpp_ChartCaptionFont();
