// The chart view's exports: its bars as Omega or Metastock text files and
// its picture as a JPEG, GIF or BMP file.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "chart/chart_export.h"
#include "chart/picture/memory_canvas_picture.h"
#include "chart/ui/chart_view.h"
#include "data/client_data.h"
#include "data/instrument_list.h"
#include "export/core/quote_exporter.h"
#include "foundation/localized_text.h"
#include "foundation/log.h"
#include "platform/files/atomic_file.h"
#include "platform/gdi/qt/qt_dc.h"
#include "platform/print/print_device.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "resources/string_ids.h"

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string ErrorCaption() { return RuResString(IDS_APP_TITLE).GetText() + " Error"; }

}  // namespace

std::string Gpp_ChartView::GetFileBaseName() const {
  return Gpp_ChartFileBaseName(instrumentName(m_params.m_instrument), m_params.m_period);
}

void Gpp_ChartView::ExportText(bool omega) {
  platform::ui::FileDialogRequest request;
  request.save = true;
  request.defaultExt = "txt";
  request.filter = "Text files (*.txt)|*.txt||";
  request.fileName = (omega ? "Omega_" : "Metastock_") + GetFileBaseName();
  request.flags = platform::ui::OFN_OVERWRITEPROMPT | platform::ui::OFN_HIDEREADONLY | platform::ui::OFN_PATHMUSTEXIST;
  const std::optional<std::string> path = platform::ui::AskFileName(request);
  if (!path) return;
  std::string text;
  {
    std::lock_guard lock(m_viewLock);
    static const Gpp_VectorBarSeries kEmpty(0);
    const Gpp_BarSeries& series = m_source.series() ? *m_source.series() : kEmpty;
    // The ticker is the instrument's ask name of the quote export
    // configuration; empty without a record.
    const QuoteExporter* exporter = QuoteExporter::Current();
    const std::string ticker = exporter ? exporter->GetAskName(m_params.m_instrument) : std::string();
    text = omega ? Gpp_OmegaText(series) : Gpp_MetastockText(series, ticker, m_params.m_period);
  }
  // The old file stays until the new one is whole; a failure is shown.
  if (!platform::files::ReplaceFileContents(*path, platform::text::ToCp1251(text))) {
    Log("chart export: cannot write " + *path);
    platform::ui::ShowNotice(ErrorCaption(),
                             LocalizedText("Не удалось записать файл ", "Cannot write the file ") + *path,
                             platform::ui::NoticeKind::Error);
  }
}

void Gpp_ChartView::SavePicture() {
  platform::ui::FileDialogRequest request;
  request.save = true;
  request.defaultExt = "jpg";
  request.filter = "JPEG Image(*.JPG)|*.JPG|GIF Image(*.GIF)|*.GIF|Bitmap Image(*.BMP)|*.BMP||";
  request.fileName = GetFileBaseName();
  request.flags = platform::ui::OFN_OVERWRITEPROMPT | platform::ui::OFN_HIDEREADONLY;
  const std::optional<std::string> chosen = platform::ui::AskFileName(request);
  if (!chosen) return;
  std::filesystem::path path = *chosen;
  // A name without an extension is a JPEG, as the dialog proposed.
  if (path.extension().empty()) path += ".jpg";
  const std::string ext = Lower(path.extension().string());
  std::string error;
  if (ext != ".jpg" && ext != ".jpeg" && ext != ".jpe" && ext != ".gif" && ext != ".bmp") {
    error = LocalizedText("Картинку можно сохранить только в форматах JPG, GIF и BMP: ",
                          "Pictures are saved as JPG, GIF or BMP only: ") + path.string();
  } else {
    std::unique_ptr<platform::gdi::MemoryCanvas> picture;
    {
      std::lock_guard lock(m_viewLock);
      // The picture is the chart as the window shows it (a window never
      // shown has had no resize yet).
      if (width() > 0 && height() > kCaptionHeight) m_graph->setSize(width(), height() - kCaptionHeight);
      const platform::gdi::QImageDc window(1, 1);
      picture = m_graph->exportPicture(window);
    }
    // ".jpe" is a JPEG name the writer does not know by itself: written
    // under ".jpg" beside it, then renamed.
    if (ext == ".jpe") {
      const std::filesystem::path temp = path.string() + ".jpg";
      if (WritePictureFile(*picture, temp, error)) {
        std::error_code ec;
        std::filesystem::rename(temp, path, ec);
        if (ec) error = ec.message();
      }
    } else {
      WritePictureFile(*picture, path, error);
    }
  }
  if (!error.empty()) {
    Log("chart picture: " + error);
    platform::ui::ShowNotice(ErrorCaption(), error, platform::ui::NoticeKind::Error);
  }
}

namespace {

// The largest side of the picture a page gets: about 140 dots per inch on
// A4, where the chart's one-pixel lines and ruler texts (sized for a screen)
// stay readable on paper; a printer's own resolution would make them
// hairlines and specks, and take hundreds of megabytes.
constexpr int kMaxPrintSide = 1600;

}  // namespace

void Gpp_ChartView::Print() {
  std::unique_ptr<platform::print::PrintDevice> device = platform::print::ChoosePrinter();
  if (!device) return;
  const int pageWidth = device->PrintableWidth(), pageHeight = device->PrintableHeight();
  if (pageWidth <= 0 || pageHeight <= 0) return;
  const double scale = std::min(1.0, static_cast<double>(kMaxPrintSide) / std::max(pageWidth, pageHeight));
  const int width = std::max(1, static_cast<int>(pageWidth * scale));
  const int height = std::max(1, static_cast<int>(pageHeight * scale));
  platform::gdi::QImageDc page(width, height);
  page.SetPrinter(true);
  page.FillRect(platform::gdi::RECT{0, 0, width, height}, platform::gdi::CreateSolidBrush(platform::gdi::RGB(255, 255, 255)));
  {
    std::lock_guard lock(m_viewLock);
    m_graph->draw(page, true);
  }
  const int rowBytes = (3 * width + 3) & ~3;
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height));
  page.ReadBgrBottomUp(rows.data(), rowBytes);
  const bool printed = device->StartDoc(CaptionText()) && device->StartPage() &&
                       (device->StretchBitmap(0, 0, pageWidth, pageHeight, width, height, rows.data(), rowBytes),
                        device->EndPage()) &&
                       device->EndDoc();
  if (!printed) {
    device->AbortDoc();
    Log("chart print: the printer refused the job");
  }
  // The window shows the screen's layout again.
  InvalidateChart();
  update();
}
