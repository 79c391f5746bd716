// What the action views' requests hold, as their tests read them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

#include "trading/core/action_views.h"

namespace test_support {

// A query's parameters joined by '|'.
inline std::string Params(const GenericQuery& query) {
  std::string text;
  for (const auto& p : query.params()) text += (text.empty() ? "" : "|") + p;
  return text;
}

// The query of a request, or a test failure when a box came instead.
inline std::unique_ptr<GenericQuery> Sent(trading::ViewRequest request) {
  auto* query = std::get_if<std::unique_ptr<GenericQuery>>(&request);
  if (!query) {
    ADD_FAILURE() << "refused: " << std::get<trading::ViewNotice>(request).text;
    return nullptr;
  }
  return std::move(*query);
}

}  // namespace test_support
