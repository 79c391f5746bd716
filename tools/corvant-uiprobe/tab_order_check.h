#pragma once
// The `tab-order` step of corvant-uiprobe.
#include <string>

class QWidget;

namespace uiprobe {

// The widget's own class, as the source names it.
std::string ClassName(const QWidget* w);

// Walks the window's focus chain as Tab does, on every page of its sheets,
// and prints "tab order: ok CLASS (N stops)", or the chain of each page
// that Tab takes against the order in which the controls stand (top to
// bottom, left to right along a row; a group box or page read whole), a
// window that has the keys on a read-only field while it has one to type
// in, a multi-line box that Tab does not leave, and "tab order: wrong
// CLASS ...". False when it is wrong.
bool CheckTabOrder(QWidget* window);

}  // namespace uiprobe
