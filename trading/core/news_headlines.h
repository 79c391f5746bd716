#pragma once
// The news view's headline list without the list control: newest on top,
// merged by the largest id shown, each row with its image (3 the story is
// here, 2 it was asked for, else the headline's state; 0 none) and its id
// as item data; the story font size.
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ole_date_time.h"

class NewsStore;

namespace trading {

struct HeadlineRow {
  int id = 0;              // item data
  std::string timeText;    // " %d.%m %H:%M"
  std::string headline;
  int image = -1;          // -1: none
  OleDateTime time;
};

class HeadlineList {
 public:
  static constexpr int kStoryHere = 3;
  static constexpr int kStoryAsked = 2;
  static constexpr int kDefaultFontSize = 12;
  static constexpr int kMinFontSize = 6;
  static constexpr int kMaxFontSize = 96;

  // The headlines the news task holds. Only ids above the largest shown
  // are added, each on top; `storyCached` tells whether a story's file is
  // there already.
  void Update(const NewsStore& store, const std::function<bool(int id)>& storyCached);

  // What choosing a row does: a row without a story id shows its own text;
  // otherwise the story is asked for (the row shows image 2).
  struct Choice {
    std::optional<int> storyId;  // the story to ask for
    std::string text;            // else the text to show
  };
  std::optional<Choice> Choose(int row);
  // A story arrived: a non-empty one marks its row as here.
  void StoryArrived(int id, const std::string& text);

  // The rows of a local date (today's headlines for printing).
  std::vector<int> RowsOfDay(int year, int month, int day) const;

  const std::vector<HeadlineRow>& Rows() const { return m_rows; }
  int LargestId() const { return m_largestId; }

  // The story font: never below 6 (a height of 0 or less would flip its
  // meaning) nor above 96 (a size near the integer range would overflow when
  // made bigger), also when a screen file says otherwise.
  static int ClampFontSize(int size) {
    return size < kMinFontSize ? kMinFontSize : size > kMaxFontSize ? kMaxFontSize : size;
  }

 private:
  std::vector<HeadlineRow> m_rows;
  int m_largestId = -1;
};

}  // namespace trading
