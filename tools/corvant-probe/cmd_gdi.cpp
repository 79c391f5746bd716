// corvant-probe gdi: replays a drawing script (the recording format of
// platform/gdi) on a white Qt canvas and writes the picture, so the pixel
// rules can be checked from outside. Links Qt Gui only, never widgets.
#ifdef CORVANT_GDI_QT
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/gdi/gdi_script.h"
#include "platform/gdi/memory_canvas.h"
#include "platform/gdi/qt/qt_dc.h"
#include "tools/corvant-probe/probe.h"

namespace {

namespace g = platform::gdi;

// The size test comes first because the unsigned subtraction would wrap for a short name. For
// "a.bmp" and ".bmp" the compare starts at 5 - 4 = 1. Case counts, so "a.BMP" does not match.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

int Draw(const probe::Args& args) {
  // The word "draw" is still in args and becomes pos[0], so a correct call has exactly two
  // positional words and the script is pos[1].
  const probe::Args pos = probe::Positional(args, {"--width", "--height", "--out", "--record"});
  const std::string out = probe::Option(args, "--out");
  const long long width = probe::IntOption(args, "--width", 64);
  const long long height = probe::IntOption(args, "--height", 64);
  if (pos.size() != 2 || out.empty()) return probe::Usage("gdi");
  // Checked while still long long, so the casts to int further down cannot cut a large value into
  // a valid one.
  if (width < 1 || height < 1 || width > 16384 || height > 16384) {
    std::fprintf(stderr, "corvant-probe gdi: the canvas must be 1 to 16384 pixels each way\n");
    return 2;
  }
  // The suffix alone picks the format, and it is settled before the script is read, so a wrong
  // name costs no drawing.
  const bool png = EndsWith(out, ".png");
  if (!png && !EndsWith(out, ".bmp")) {
    std::fprintf(stderr, "corvant-probe gdi: --out wants a .bmp or .png file\n");
    return 2;
  }
  std::ifstream in(pos[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "corvant-probe gdi: cannot read %s\n", pos[1].c_str());
    return 1;
  }
  std::stringstream script;
  script << in.rdbuf();

  // Qt wants a QGuiApplication before fonts are used, hence this step ahead of the first device
  // context.
  g::EnsureGuiApplication();
  const g::QImageDc reference(1, 1);
  g::MemoryCanvas canvas(reference, static_cast<int>(width), static_cast<int>(height),
                         g::AsBrush(g::GetStockObject(g::WHITE_BRUSH)));
  // The canvas starts from a fresh state: the fill brush is not part of the
  // script.
  canvas.dc().SelectStockObject(g::WHITE_BRUSH);
  std::vector<std::string> recording;
  canvas.dc().SetTrace(&recording);
  std::string error;
  if (!g::ReplayScript(script.str(), canvas.dc(), &error)) {
    std::fprintf(stderr, "corvant-probe gdi: %s: %s\n", pos[1].c_str(), error.c_str());
    return 1;
  }
  // The recording ends with the script's last call; nothing done to the canvas afterwards can add
  // to it.
  canvas.dc().SetTrace(nullptr);

  bool written = false;
  if (png) {
    // The downcast relies on the canvas having been made from a QImageDc reference.
    written = static_cast<const g::QImageDc&>(canvas.dc()).image().save(QString::fromStdString(out), "PNG");
  } else {
    // The BMP file is the header bytes followed directly by the pixel bits.
    const auto header = canvas.headerBytes();
    const auto bits = canvas.bits();
    written = WriteFile(out, std::string(header.begin(), header.end()) + std::string(bits.begin(), bits.end()));
  }
  if (!written) {
    std::fprintf(stderr, "corvant-probe gdi: cannot write %s\n", out.c_str());
    return 1;
  }
  const std::string record = probe::Option(args, "--record");
  if (!record.empty()) {
    std::string text;
    for (const auto& line : recording) text += line + '\n';
    if (!WriteFile(record, text)) {
      std::fprintf(stderr, "corvant-probe gdi: cannot write %s\n", record.c_str());
      return 1;
    }
  }
  return 0;
}

int Gdi(const probe::Args& args) {
  if (!args.empty() && args[0] == "draw") return Draw(args);
  return probe::Usage("gdi");
}

}  // namespace

PROBE_COMMAND("gdi", "gdi draw SCRIPT [--width W] [--height H] --out FILE.bmp|FILE.png [--record FILE.txt]", Gdi);
#endif
