// gdi: one drawing call of the drawing layer on a white canvas, to check
// its pixel rules from outside.
#include <cstdio>
#include <cstdlib>

#include "platform/gdi/qt/qt_dc.h"
#include "tools/corvant-uiprobe/uiprobe.h"

namespace uiprobe {
namespace {

namespace gdi = platform::gdi;

// Paints one line or one filled rectangle on a white off-screen image and presents the picture.
// Numbers() demands exactly four decimal integers after the verb, and RunGdi() draws only once
// they have parsed, so a malformed call ends in a usage error.
bool Numbers(const Args& words, std::size_t from, int (&out)[4]) {
  if (words.size() != from + 4) return false;
  for (int i = 0; i < 4; ++i) {
    char* end = nullptr;
    out[i] = static_cast<int>(std::strtol(words[from + i].c_str(), &end, 10));
    // strtol stops at the first character it can't use, so "12x" leaves end on the x and is
    // refused.
    if (!end || *end) return false;
  }
  return true;
}

int RunGdi(Session& session) {
  const Args words = Positional(session.args(), {"--pen", "--brush", "--width"});
  int n[4];
  // The empty test must stay first, since words[0] is read right after it.
  if (words.empty() || (words[0] != "line" && words[0] != "fill") || !Numbers(words, 1, n))
    return UsageError("gdi", "wants line X1 Y1 X2 Y2 or fill LEFT TOP RIGHT BOTTOM");
  const QSize size = session.Size(QSize(32, 32));
  gdi::QImageDc dc(size.width(), size.height());
  dc.FillRect({0, 0, size.width(), size.height()}, gdi::CreateSolidBrush(gdi::RGB(255, 255, 255)));
  if (words[0] == "line") {
    const auto pen = gdi::CreatePen(gdi::PS_SOLID, static_cast<int>(IntOption(session.args(), "--width", 1)),
                                    ColorOption(session.args(), "--pen", 0));
    // LineTo draws with the selected pen, so this precedes it.
    dc.SelectObject(pen);
    dc.MoveTo(n[0], n[1]);
    dc.LineTo(n[2], n[3]);
  } else {
    dc.FillRect({n[0], n[1], n[2], n[3]}, gdi::CreateSolidBrush(ColorOption(session.args(), "--brush", 0)));
  }
  return session.PresentImage(dc.image());
}

}  // namespace

UIPROBE_NOUN("gdi",
             "line X1 Y1 X2 Y2 [--pen 0xBBGGRR] [--width N]   (black on white)\n"
             "fill LEFT TOP RIGHT BOTTOM [--brush 0xBBGGRR]",
             RunGdi);

}  // namespace uiprobe
