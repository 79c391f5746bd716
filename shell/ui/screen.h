#pragma once
// CScreen: one screen of the main window: its name, its window tree (the
// root splitter over the tab strip) and the view that last had the focus.
#include <string>

#include "shell/core/screen_list.h"
#include "shell/ui/velmora_view.h"

class KMainSplitter;
class CTabView;

class CScreen : public shell::ScreenItem {
 public:
  explicit CScreen(std::string name = {}) : m_name(std::move(name)) {}

  std::string Name() const override { return m_name; }
  const std::string& GetName() const { return m_name; }
  void SetName(std::string name) { m_name = std::move(name); }
  void Show() override {}
  void Hide() override {}

  // The active view is held weakly: once destroyed it is none.
  CVelmoraView* GetActiveView() const { return m_activeView.Get(); }
  void SetActiveView(CVelmoraView* view) { m_activeView.Set(view); }

  KMainSplitter* GetRootSplitter() const { return m_root; }
  CTabView* GetTabView() const { return m_tabView; }
  // The window tree, built by whoever owns the windows.
  void SetWindows(KMainSplitter* root, CTabView* tabs) {
    m_root = root;
    m_tabView = tabs;
  }

 private:
  ActiveViewSlot m_activeView;
  KMainSplitter* m_root = nullptr;
  CTabView* m_tabView = nullptr;
  std::string m_name;
};
