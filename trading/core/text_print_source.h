#pragma once
// Row sources of the table printer for long texts: TextPrintSource wraps a
// text into lines of at most `width` characters (at a blank or a line end
// where it can, else at the width, never losing a character);
// NewsStoryPrintSource prints a news story under its headline.
#include <string>

#include "foundation/print/table_printer_source.h"

namespace trading {

class TextPrintSource : public TablePrinterSource {
 public:
  TextPrintSource(const std::string& text, int width, std::string title = "TEXT");

  // The next line (characters, not bytes, count against the width).
  std::string NextLine();
  int LineCount() const { return m_lineCount; }

  std::string GetTitle() override { return m_title; }
  int GetColumnCount() override { return 1; }
  int GetColumnWidth(int) override { return m_width; }
  Margins GetMargins() override { return {5, 1, 5, 3}; }
  std::string GetPageHeader(int) override { return {}; }
  std::string GetCellText(int) override { return NextLine(); }
  void FirstRow() override { m_row = 0; }
  void NextRow() override { ++m_row; }
  bool HasRow() override { return m_position < m_text.size(); }
  std::string GetSampleText() override;

 private:
  std::u32string m_text;  // without CR
  int m_width;
  std::string m_title;
  std::size_t m_position = 0;
  int m_lineCount = 0;
  bool m_broken = false;
  int m_row = 0;
};

class NewsStoryPrintSource : public TextPrintSource {
 public:
  static constexpr int kWidth = 80;
  NewsStoryPrintSource(std::string headline, const std::string& story)
      : TextPrintSource(story, kWidth, "NEWS_STORY"), m_headline(std::move(headline)) {}
  std::string GetPageHeader(int) override { return m_headline; }

 private:
  std::string m_headline;
};

}  // namespace trading
