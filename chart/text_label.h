#pragma once
// A text of one or more lines at a (time, price) anchor, in its own font,
// colour and alignment. Dragged by its body it moves, by its corners 1 and
// 3 it turns about the anchor, by corner 2 its font grows or shrinks.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chart/data_source.h"
#include "chart/graph_element.h"
#include "chart/pen_font.h"
#include "foundation/ole_date_time.h"

class TextLabel : public Gpp_InstrumentObject {
 public:
  enum class Handler { None, Resize, RotateA, RotateB, Move };

  // The text tool's size, which the drag that creates the label then sets.
  static constexpr double kToolSize = 5.0;

  // A new label at a bar and price: red "Times New Roman" of the size, the
  // whole text one line; the creating drag sets its size (the resize
  // corner is the drag's from the start). The text tool passes kToolSize
  // and "Текст".
  TextLabel(Gpp_Graph* graph, double bar, double price, const Gpp_DataSource* source, std::int32_t instrument,
            double size, const std::string& text);
  // The script's label at a local date-time: every chart, size 22.
  TextLabel(Gpp_Graph* graph, const OleDateTime& date, double price, const Gpp_DataSource* source,
            const std::string& text);
  // "instrument", "text", "time", "price", "font"; a line break read
  // becomes "\r\n". Without a "font" element the text tool's font.
  TextLabel(Gpp_Graph* graph, const Gpp_DataSource* source, const XML_Parser::Tag* element);
  TextLabel(const TextLabel& other);

  bool hitTestImpl(const Gpp_HitPoint& point) override;
  Gpp_Interval valueRangeImpl(const Gpp_Interval&) override { return {}; }
  void drawImpl(Gpp_DrawingContext& dc) override;
  void onDataUpdate(EL_RunState*) override {}
  void onDataReload(EL_RunState*) override {}
  std::string tooltipText() override;
  std::string descriptionText() override;
  Gpp_Cursor cursor() override;
  Gpp_Cursor copyCursor() override { return 1028; }
  Gpp_Cursor dragCursor() override { return cursor(); }
  void beginDrag(const Gpp_DragInfo& info) override;
  bool drag(Gpp_GraphElement* hit, const Gpp_DragInfo& info) override;
  // A size dragged to 0 or below goes back to the one the drag began with
  // (true: redraw).
  bool endDrag(Gpp_GraphElement* hit, const Gpp_DragInfo& info) override;
  bool editProperties(EL_RunState* runState) override;
  std::unique_ptr<Gpp_GraphObject> clone() override { return std::make_unique<TextLabel>(*this); }
  std::int32_t classId() override { return 7; }
  std::string classKey() override { return "TextLabel"; }
  std::string menuText() override;
  std::string displayName() override;
  std::string firstTimeText() override;
  std::string lastTimeText() override;
  void writeAttributes(XML_Parser::Writer& writer) override;

  // The script's move: the anchor at a local date-time and price.
  void setLocation(const OleDateTime& date, double price);

  const std::string& text() const { return m_text; }
  const std::vector<std::string>& lines() const { return m_lines; }
  Gpp_Font& font() { return m_font; }
  std::int32_t time() const { return m_corners[0].time; }
  double price() const { return m_corners[0].price; }
  Handler handler() const { return m_handler; }

 private:
  struct Corner {
    double bar = 0;
    double price = 0;
    std::int32_t time = 0;
  };
  const Gpp_BarSeries* series() const { return m_source ? m_source->series() : nullptr; }
  void splitLines();
  void choose(Handler handler);
  void applyMove(const Gpp_DragInfo& info);
  void applyResize(const Gpp_DragInfo& info);
  void applyRotate(const Gpp_DragInfo& info);

  const Gpp_DataSource* m_source;
  std::array<double, 4> m_cornerX{}, m_cornerY{};  // pixels at the last drawing: anchor, top-right, bottom-right, bottom-left
  std::array<Corner, 4> m_corners{};                // corner 0 is the anchor
  int m_textWidth = 0, m_textHeight = 0;
  bool m_drawn = false;  // the corners above come from a drawing
  std::string m_text;    // lines broken by "\r\n"
  std::vector<std::string> m_lines;
  std::size_t m_longestLine = 0;
  double m_sizeAtDragStart = 0;
  Gpp_Font m_font;
  Handler m_handler = Handler::None;
  bool m_firstCall = true;       // the chosen handler has not moved anything yet
  double m_pivotX = 0, m_pivotY = 0;  // rotation: the anchor in pixels
  double m_offsetBar = 0, m_offsetPrice = 0;  // move: pointer to anchor
  bool m_dragging = false;
};
