// The chart under a stream of ticks: changes are drawn once per frame of
// the screen, a tick repaints the part of the picture it changed, and the
// picture built that way equals the one a full repaint draws.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <memory>
#include <string>
#include <vector>

#include "chart/price_ruler.h"
#include "chart/straight_lines.h"
#include "chart/text_label.h"
#include "chart/ui/chart_view.h"
#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/instrument_list.h"
#include "data/tasks/chart_task.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "platform/gdi/qt/qt_dc.h"

namespace {

// Every paint the view gets, by its area.
struct PaintSpy : QObject {
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) areas.push_back(static_cast<QPaintEvent*>(event)->rect());
    return false;
  }
  std::vector<QRect> areas;
};

struct ChartRepaintTest : ::testing::Test {
  DataManager manager;
  Gpp_ChartViewServices services;
  std::vector<Gpp_ChartView*> wanted;  // the frames asked for and not drawn yet

  void SetUp() override {
    Npp_Instrument eur(1);
    eur.m_currency = "EUR/USD", eur.m_label = Npp_Instrument::MakeLabel("EUR/USD"), eur.m_pips = 0.0001;
    ClientData::instance().Instruments().Replace({eur});
    CVelmoraView::SetDataManager(&manager);
    services.dataRequest = [](const char*, int) {};
    services.rates = [](int, int) {};
    services.frameWanted = [this](Gpp_ChartView& view) { wanted.push_back(&view); };
    SetChartViewServices(&services);
  }
  void TearDown() override {
    SetChartViewServices(nullptr);
    manager.Run();
    CVelmoraView::SetDataManager(nullptr);
  }
  // A daily EUR/USD chart on screen, with its first bars drawn.
  std::unique_ptr<Gpp_ChartView> ShownChart(const std::shared_ptr<Gpp_VectorBarSeries>& bars) {
    std::unique_ptr<XML_Parser::Tag> element(XML_Parser::Parser().ParseString(
        "<?xml version=\"1.0\"?>\n<View type=\"2\" name=\"Chart\"><REFID>1</REFID><ChartParams><Instrument>1"
        "</Instrument><Period>1440</Period><BarsCount>560</BarsCount><IsHistorical>0</IsHistorical>"
        "<IsUpTillNow>0</IsUpTillNow></ChartParams></View>"));
    auto view = std::make_unique<Gpp_ChartView>();
    view->resize(640, 420);
    view->LoadXml(*element);
    view->show();
    Deliver(*view, bars);
    DrawFrames();
    return view;
  }
  static std::shared_ptr<Gpp_VectorBarSeries> Bars(int count) {
    std::vector<Gpp_Bar> bars;
    for (int i = 0; i < count; ++i) {
      Gpp_Bar bar{};
      bar.time = 1'231'977'600 + i * 86400;
      bar.open = 1.30 + (i % 17) * 0.002;
      bar.close = bar.open + (i % 3 ? 0.003 : -0.003);
      bar.high = std::max(bar.open, bar.close) + 0.002;
      bar.low = std::min(bar.open, bar.close) - 0.002;
      bars.push_back(bar);
    }
    return std::make_shared<Gpp_VectorBarSeries>(1440, std::move(bars));
  }
  static void Deliver(Gpp_ChartView& view, const std::shared_ptr<Gpp_VectorBarSeries>& bars) {
    SendChartBars(view.Handle(), 0, bars);
    QApplication::processEvents();
  }
  // A tick: the live bar closes at `close`, its high and low follow.
  static void Tick(Gpp_ChartView& view, const std::shared_ptr<Gpp_VectorBarSeries>& bars, double close) {
    Gpp_Bar& live = bars->bars().back();
    live.close = close;
    live.high = std::max(live.high, close);
    live.low = std::min(live.low, close);
    Deliver(view, bars);
  }
  void DrawFrames() {
    while (!wanted.empty()) {
      Gpp_ChartView* view = wanted.back();
      wanted.pop_back();
      view->RunFrame();
      QApplication::processEvents();
    }
  }
  // What the window shows below its caption (and the caption's line), and
  // what a full repaint of the graph as it stands draws there.
  static QRect Below(Gpp_ChartView& view) { return view.GetContentRect().adjusted(0, 1, 0, 0); }
  static QImage Shown(Gpp_ChartView& view) {
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(Below(view));
  }
  static QImage FullRepaint(Gpp_ChartView& view) {
    platform::gdi::QImageDc full(view.width(), view.height());
    view.Graph().draw(full, false);
    return full.image().convertToFormat(QImage::Format_RGB32).copy(Below(view));
  }
  static int Differences(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) differ += a.pixel(x, y) != b.pixel(x, y);
    return differ;
  }
};

TEST_F(ChartRepaintTest, TicksArePaintedOncePerFrameAndOnlyWhereTheyChangedThePicture) {
  const auto bars = Bars(150);
  auto view = ShownChart(bars);
  PaintSpy spy;
  view->installEventFilter(&spy);

  // Forty ticks inside the live bar's range before the screen's next
  // refresh: one frame is asked for, nothing is painted yet.
  const Gpp_Bar live = bars->bars().back();
  for (int i = 0; i < 40; ++i) Tick(*view, bars, live.low + (live.high - live.low) * (i % 7) / 6.0);
  EXPECT_EQ(wanted.size(), 1u);
  EXPECT_TRUE(spy.areas.empty());

  // The frame paints once, the live bar's column and the price line's rows
  // with its label: a small part of the chart.
  DrawFrames();
  ASSERT_EQ(spy.areas.size(), 1u);
  const QRect chart = view->GetContentRect();
  const QRect painted = spy.areas.front();
  EXPECT_LT(painted.width() * painted.height(), chart.width() * chart.height() / 4)
      << painted.x() << "," << painted.y() << " " << painted.width() << "x" << painted.height();

  // A frame with nothing changed paints nothing.
  spy.areas.clear();
  view->InvalidateChart();
  DrawFrames();
  EXPECT_TRUE(spy.areas.empty());
  EXPECT_EQ(Differences(Shown(*view), FullRepaint(*view)), 0);
}

TEST_F(ChartRepaintTest, AfterAStreamThePictureEqualsAFullRepaintPixelForPixel) {
  const auto bars = Bars(150);
  auto view = ShownChart(bars);
  Gpp_PriceGraph& graph = view->Graph();
  PriceRuler* pane = graph.panes().front().get();
  graph.attachObject(pane, std::make_unique<HorizontalLine>(&graph, Gpp_Pen(2, 1, 0xff0000), 1.31));
  graph.attachObject(pane, std::make_unique<TextLabel>(&graph, 146.0, 1.33, &view->DataSource(), 1, 14.0, "Текст"));
  dynamic_cast<TextLabel&>(*graph.objects().back()).endDrag(nullptr, {});
  view->InvalidateChart();
  DrawFrames();

  // Ticks of every kind, a frame now and then: inside the bar, flipping the
  // candle's colour, past the scale's top (the pane rescales), back again,
  // and a new bar.
  const Gpp_Bar live = bars->bars().back();
  const double steps[] = {0.0002, -0.0004, live.open - live.close, 0.003, 0.08, -0.07, 0.0001};
  double close = live.close;
  for (int round = 0; round < 3; ++round)
    for (const double step : steps) {
      close += step;
      Tick(*view, bars, close);
      if (round % 2 == 0) DrawFrames();
    }
  Gpp_Bar next = bars->bars().back();
  next.time += 86400;
  next.open = next.high = next.low = next.close = close;
  bars->bars().push_back(next);
  Deliver(*view, bars);
  Tick(*view, bars, close + 0.0003);
  DrawFrames();

  const QImage shown = Shown(*view);
  EXPECT_EQ(Differences(shown, FullRepaint(*view)), 0);
}

}  // namespace
