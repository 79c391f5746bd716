#pragma once
// A device context that draws nothing and lists every call in the
// recording format (gdi_script.h), so drawing code can be checked without
// fonts or pixels. Its text metrics are fixed: a character advances the
// font's width (half the cell when the width is 0), the cell is the font's
// height (its magnitude; 16 when 0), and the descent a fifth of the cell.
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"

namespace platform::gdi {

class RecordingDc : public Dc {
 public:
  explicit RecordingDc(int width = 1024, int height = 768);

  const std::vector<std::string>& lines() const { return *m_lines; }
  // The lines joined, each ended by '\n'.
  std::string text() const;
  void clear() { m_lines->clear(); }

  // Compatible contexts write to the same list, so what is drawn on an
  // off-screen canvas shows in the recording of the window it came from.
  std::unique_ptr<Dc> CreateCompatible(int width, int height) const override;

  static TextMetrics Metrics(const LogFont& font);
  static int Advance(const LogFont& font);

 protected:
  void PaintLine(POINT, POINT, int&) override {}
  void PaintRectangle(const RECT&) override {}
  void PaintFill(const RECT&, COLORREF) override {}
  void PaintEllipse(const RECT&) override {}
  void PaintArc(const RECT&, POINT, POINT) override {}
  void PaintText(int, int, std::string_view, const RECT&) override {}
  void PaintPixel(int, int, COLORREF) override {}
  void PaintBlit(int, int, int, int, const Dc&, int, int) override {}
  void PaintImage(int, int, const Image&) override {}
  TextMetrics MeasureFont() override;
  int MeasureWidth(std::string_view text) override;

 private:
  RecordingDc(int width, int height, std::shared_ptr<std::vector<std::string>> lines);
  std::shared_ptr<std::vector<std::string>> m_lines;
};

// The number of characters in a UTF-8 text (continuation bytes not
// counted).
int Utf8Length(std::string_view text);

}  // namespace platform::gdi
