// A scoped seam installs its value for its scope and puts back what was
// there, whether the setter reports the previous value or not, and nested
// seams unwind in order.
#include "foundation/scoped_seam.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// A setter without a return, as most of the program's are.
std::function<int()> g_hook;
void SetHook(std::function<int()> hook) { g_hook = std::move(hook); }

// A setter that returns the previous value.
std::shared_ptr<std::string> g_handler;
std::shared_ptr<std::string> SetHandler(std::shared_ptr<std::string> handler) {
  std::swap(g_handler, handler);
  return handler;
}

int g_level = 7;
void SetLevel(int level) { g_level = level; }

TEST(ScopedSeam, InstallsForTheScopeAndRestores) {
  auto program = std::make_shared<std::string>("program");
  SetHandler(program);
  {
    ScopedSeam<std::function<int()>> hook(SetHook, [] { return 42; });
    ScopedSeam<std::shared_ptr<std::string>> handler(SetHandler, std::make_shared<std::string>("test"));
    ScopedSeam<int> level(SetLevel, 3, 7);
    ASSERT_TRUE(g_hook);
    EXPECT_EQ(g_hook(), 42);
    EXPECT_EQ(*g_handler, "test");
    EXPECT_EQ(g_level, 3);
  }
  EXPECT_FALSE(g_hook);                // no previous value reported: the empty one
  EXPECT_EQ(g_handler, program);       // the setter's previous value
  EXPECT_EQ(g_level, 7);               // the value named
  SetHandler(nullptr);
}

TEST(ScopedSeam, NestedSeamsUnwindInOrder) {
  auto outerValue = std::make_shared<std::string>("outer");
  {
    ScopedSeam<std::shared_ptr<std::string>> outer(SetHandler, outerValue);
    {
      ScopedSeam<std::shared_ptr<std::string>> inner(SetHandler, std::make_shared<std::string>("inner"));
      EXPECT_EQ(*g_handler, "inner");
    }
    EXPECT_EQ(g_handler, outerValue);
  }
  EXPECT_EQ(g_handler, nullptr);
}

}  // namespace
