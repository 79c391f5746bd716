#pragma once
// Whether the terminal is connected, as the tab strips show it. Set by
// whoever connects and disconnects; read by every paint without a lock, so
// painting never waits for a connection being made.
namespace shell {

void SetConnectedShown(bool connected);
bool ConnectedShown();

}  // namespace shell
