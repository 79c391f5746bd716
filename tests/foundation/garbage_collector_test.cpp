#include "foundation/threads/garbage_collector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "foundation/xml/parser.h"

namespace {

using namespace std::chrono_literals;

XML_Parser::Tag* SomeTree(int records) {
  std::string text = R"(<?xml version="1.0" encoding="windows-1251"?><TABLE>)";
  for (int i = 0; i < records; ++i) text += "<RECORD><V>" + std::to_string(i) + "</V></RECORD>";
  text += "</TABLE>";
  return XML_Parser::Parser().ParseString(std::move(text));
}

bool WaitForEmptyQueue(const GarbageCollector& collector) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (collector.Pending()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(GarbageCollector, PassesFreeWhatWasAdded) {
  GarbageCollector collector(10ms, 10ms);
  collector.Add(SomeTree(10));
  collector.Add(nullptr);  // ignored
  EXPECT_EQ(collector.Pending(), 1u);
  collector.Start();
  EXPECT_TRUE(WaitForEmptyQueue(collector));  // the first pass
  // Readers on several threads hand over trees while passes run.
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      for (int i = 0; i < 20; ++i) collector.Add(SomeTree(50));
    });
  for (auto& r : readers) r.join();
  EXPECT_TRUE(WaitForEmptyQueue(collector));  // later passes
  collector.Stop();
}

TEST(GarbageCollector, StopDoesNotWaitOutTheDelay) {
  // The first pass would come after an hour; Stop wakes the collector, which
  // frees the queue and ends (a test that waited would time out).
  GarbageCollector collector(std::chrono::hours(1), std::chrono::hours(1));
  collector.Start();
  collector.Add(SomeTree(3));
  collector.Stop();
  EXPECT_EQ(collector.Pending(), 0u);
  EXPECT_FALSE(collector.HasThread());
}

TEST(GarbageCollector, TreesLeftAtDestructionAreFreed) {
  // Never started: the destructor frees the queue (the leak checker of the
  // address-sanitizer build sees any tree left behind).
  GarbageCollector collector;
  collector.Add(SomeTree(5));
  collector.Add(SomeTree(5));
  EXPECT_EQ(collector.Pending(), 2u);
}

TEST(GarbageCollector, TheProgramWideCollector) {
  GarbageCollector& collector = GarbageCollector::instance();
  EXPECT_EQ(&collector, &GarbageCollector::instance());
  EXPECT_EQ(collector.GetName(), "Garbage Collector Fault");
}

}  // namespace
