/*
 * Writes text through ClipboardWriter and reads it back from the Qt clipboard, covering Cyrillic,
 * a tab, CRLF and an empty string.
 */
#include "foundation/ui/clipboard_writer.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

TEST(ClipboardWriter, PutsTextOnTheClipboard) {
  ClipboardWriter writer(1);
  ASSERT_TRUE(writer.SetText("Курс EUR/USD\t1.2345\r\n"));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Курс EUR/USD\t1.2345\r\n");
  ASSERT_TRUE(writer.SetText(""));
  EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}
