#pragma once
// The size of the primary screen in pixels (GetSystemMetrics SM_CXSCREEN,
// and the height a window's VERTRES gives). The GUI sets them at start-up
// and whenever the screen changes; without a GUI they are 1920 and 1080.
namespace platform::ui {

int PrimaryScreenWidth();
void SetPrimaryScreenWidth(int pixels);
int PrimaryScreenHeight();
void SetPrimaryScreenHeight(int pixels);

}  // namespace platform::ui
