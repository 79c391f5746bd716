#pragma once
// The width of the primary screen in pixels (GetSystemMetrics SM_CXSCREEN).
// The GUI sets it at start-up and whenever the screen changes; without a GUI
// it is 1920.
namespace platform::ui {

int PrimaryScreenWidth();
void SetPrimaryScreenWidth(int pixels);

}  // namespace platform::ui
