/*
 * Checks that DataBlock takes its length from what it is given and that CriticalSection can be
 * entered again by the thread that holds it but not by another.
 */
#include "protocol/data_block.h"

#include <gtest/gtest.h>

#include <future>

#include "protocol/critical_section.h"

TEST(DataBlock, CopiesWhatItIsGiven) {
  const char bytes[] = {1, 2, 3};
  EXPECT_EQ(DataBlock(bytes, 3).Length(), 3u);
  EXPECT_EQ(DataBlock(bytes, 3).Bytes()[2], 3);
  // A null source gives an empty block whatever length is named.
  EXPECT_EQ(DataBlock(nullptr, 5).Length(), 0u);
  EXPECT_EQ(DataBlock(bytes, 0).Bytes(), nullptr);

  const DataBlock text(std::string_view("CONNECT a:443 HTTP/1.0\r\n\r\n"));
  EXPECT_EQ(text.Length(), 26u) << "no terminator";
  // The explicit type picks the constructor that takes a length and fills with zeros.
  const DataBlock zeros(std::uint32_t{4});
  EXPECT_EQ(zeros.Length(), 4u);
  EXPECT_EQ(zeros.Bytes()[3], 0);

  DataBlock received(std::uint32_t{1024});
  received.SetLength(10);
  EXPECT_EQ(received.Length(), 10u);
  received.SetLength(2000);
  EXPECT_EQ(received.Length(), 10u) << "never longer than its bytes";
}

TEST(CriticalSection, ReentrantForItsHolderClosedToOthers) {
  CriticalSection section;
  ScopedLock outer(&section);
  {
    ScopedLock inner(&section);  // the holder may take it again
    EXPECT_TRUE(section.TryEnter());
    // Each successful TryEnter needs its own Leave.
    section.Leave();
  }
  // The async policy forces another thread; a deferred call would run on this one, which may enter
  // again.
  EXPECT_FALSE(std::async(std::launch::async, [&] { return section.TryEnter(); }).get());
}
