/*
 * Runs the print device against real PDF files in temporary folders, and the print dialog against
 * a timer that answers it. A job goes StartDoc, then StartPage, drawing and EndPage for each page,
 * then EndDoc, and the finished file is read back as text. Other jobs end early or without pages,
 * and the folder is then checked for leftovers.
 */
#include "platform/qt/qt_print_device.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPrinter>
#include <QTimer>
#include <filesystem>

#include "tests/support/test_support.h"

namespace {

using platform::print::FontSpec;
using platform::print::TextAlign;

std::unique_ptr<QPrinter> PdfPrinter(const std::filesystem::path& file) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromStdString(file.string()));
  // A4 is 210 mm wide, so the two 10 mm side margins leave 190 mm to print on.
  printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                     QPageLayout::Millimeter));
  return printer;
}

}  // namespace

// The font asked by cell height and average width gets those sizes on the
// printer, whatever face stands in for the one named.
TEST(QtPrintDevice, FontTakesTheAskedCellAndAverageWidth) {
  testsupport::TempDir dir;
  const auto printer = PdfPrinter(dir.path() / "f.pdf");
  struct Case {
    int height, width;
  } const cases[] = {{23, 10}, {229, 100}, {71, 31}, {1000, 200}, {460, 400}};
  for (const Case& c : cases) {
    // The metrics get the printer as their paint device too, so sizes are measured in its units
    // and not at screen resolution.
    const QFontMetricsF metrics(platform::qt::PrinterFont({"Times New Roman", c.height, c.width}, printer.get()),
                                printer.get());
    // The tolerance is a share of the size but at least one unit: a height of 23 would allow only
    // 0.69 and gets 1, while 1000 allows 30.
    EXPECT_NEAR(metrics.height(), c.height, std::max(1.0, c.height * 0.03)) << c.height << "x" << c.width;
    EXPECT_NEAR(metrics.averageCharWidth(), c.width, std::max(1.0, c.width * 0.06)) << c.height << "x" << c.width;
  }
}

TEST(QtPrintDevice, PagesReachThePdfFile) {
  testsupport::TempDir dir;
  const auto file = dir.path() / "pages.pdf";
  platform::qt::QtPrintDevice device(PdfPrinter(file));
  EXPECT_GT(device.PrintableWidth(), 8000);  // 190 mm at 1200 dpi
  const FontSpec font{"Times New Roman", 200, 80};
  EXPECT_GT(device.TextWidth(font, "Привет"), device.TextWidth(font, "При"));

  ASSERT_TRUE(device.StartDoc("Проба"));
  for (const char* text : {"Первая страница", "Second page"}) {
    ASSERT_TRUE(device.StartPage());
    device.SelectFont(font);
    device.TextOut(0, 0, text, TextAlign::Left);
    // With right alignment x is where the text ends, so passing the full width puts "end" against
    // the right margin.
    device.TextOut(device.PrintableWidth(), 0, "end", TextAlign::Right);
    device.Line(0, 300, device.PrintableWidth(), 300);
    ASSERT_TRUE(device.EndPage());
  }
  ASSERT_TRUE(device.EndDoc());
  const auto text = testsupport::PdfToText(file);
  ASSERT_TRUE(text) << "pdftotext failed";
  // pdftotext closes each page with a form feed, so what precedes the first one is page one's
  // text.
  const auto form_feed = text->find('\f');
  ASSERT_NE(form_feed, std::string::npos);
  EXPECT_NE(text->substr(0, form_feed).find("Первая страница"), std::string::npos) << *text;
  EXPECT_NE(text->substr(form_feed).find("Second page"), std::string::npos) << *text;
  EXPECT_NE(text->substr(0, form_feed).find("end"), std::string::npos) << "right-aligned text stays on the page";
}

TEST(QtPrintDevice, JobsWithoutPagesOrAbortedLeaveNoFile) {
  testsupport::TempDir dir;
  {
    // Each job has its own block, so its device is destroyed before the folder is checked.
    platform::qt::QtPrintDevice empty(PdfPrinter(dir.path() / "empty.pdf"));
    ASSERT_TRUE(empty.StartDoc("empty"));
    // A job without pages still ends successfully, though it leaves no file.
    EXPECT_TRUE(empty.EndDoc());
  }
  {
    platform::qt::QtPrintDevice aborted(PdfPrinter(dir.path() / "aborted.pdf"));
    ASSERT_TRUE(aborted.StartDoc("aborted"));
    ASSERT_TRUE(aborted.StartPage());
    aborted.AbortDoc();
  }
  {
    platform::qt::QtPrintDevice dropped(PdfPrinter(dir.path() / "dropped.pdf"));
    ASSERT_TRUE(dropped.StartDoc("dropped"));
    ASSERT_TRUE(dropped.StartPage());
  }  // destroyed with the job open
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  platform::qt::QtPrintDevice nowhere(PdfPrinter(dir.path() / "no" / "such" / "folder.pdf"));
  ASSERT_TRUE(nowhere.StartDoc("nowhere"));
  // A file that cannot be created shows up at the first page; StartDoc has already succeeded by
  // then.
  EXPECT_FALSE(nowhere.StartPage());
}

namespace {

// Answers the next modal dialog as soon as it shows: accepted or rejected.
void AnswerNextDialog(bool accept) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer, accept] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      accept ? dialog->accept() : dialog->reject();
      // Deletion is deferred because the timer is still emitting the signal that runs this lambda.
      timer->deleteLater();
    }
  });
  timer->start(10);
}

}  // namespace

TEST(QtPrintDialog, CancelGivesNoPrinterAndOkGivesOne) {
  platform::qt::QtPrintDialog dialog;
  AnswerNextDialog(false);
  EXPECT_EQ(dialog.ChoosePrinter(), nullptr);
  AnswerNextDialog(true);
  const auto printer = dialog.ChoosePrinter();
  ASSERT_NE(printer, nullptr);
  EXPECT_GT(printer->PrintableWidth(), 0);
  EXPECT_GT(printer->PrintableHeight(), 0);
}
