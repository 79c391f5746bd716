#pragma once
// The application's screens in tab order, the current one and the one used
// before it (Ctrl+Tab goes back to it). Screens are reached through a small
// interface so the list needs no windows; indexes count from 0, -1 is none.
#include <memory>
#include <string>
#include <vector>

namespace shell {

class ScreenItem {
 public:
  virtual ~ScreenItem() = default;
  virtual std::string Name() const = 0;
  // Builds the screen's windows on first use and shows them.
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // The screen's tab strip paints itself anew.
  virtual void RepaintTabs() {}
};

class ScreenList {
 public:
  int Count() const { return static_cast<int>(m_screens.size()); }
  int Current() const { return m_current; }
  int Previous() const { return m_previous; }
  ScreenItem* At(int index) const;
  ScreenItem* GetCurrentScreen() const { return At(m_current); }

  // Adds a screen at the end without showing it (start-up).
  void Append(std::unique_ptr<ScreenItem> screen);
  // False for an index out of range. With hideCurrent, selecting the current
  // screen changes nothing and the current one is hidden first.
  bool SelectScreen(int index, bool hideCurrent);
  bool NextScreen() { return SelectScreen(m_current + 1, true); }
  bool PrevScreen() { return SelectScreen(m_current - 1, true); }
  // Ctrl+Tab: the screen used before, or the next one when there is none yet.
  bool PreviousScreen() { return SelectScreen(m_previous >= 0 ? m_previous : m_current + 1, true); }
  // The current screen dragged to position t; previous keeps naming the
  // same screen.
  bool MoveScreen(int t);
  // False with fewer than two screens. Previous keeps naming the same
  // screen, or none when that screen was removed.
  bool DeleteScreen(int index);
  void NewScreen(std::unique_ptr<ScreenItem> screen);
  bool ReplaceScreen(int index, std::unique_ptr<ScreenItem> screen);
  std::vector<std::string> Names() const;
  // Destroys every screen, the last first (shut-down).
  void Clear();

 private:
  std::vector<std::unique_ptr<ScreenItem>> m_screens;
  int m_current = -1;
  int m_previous = -1;
};

}  // namespace shell
