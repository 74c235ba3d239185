// Where a dialog opened over a window goes: centred over it and below its menu bar. Under a window
// manager the dialog gets a title bar of its own, which must not cover the menu bar. Main thread.
#pragma once

class QDialog;
class QWidget;

namespace uip {

// Where a window's own content begins on the screen: below its visible menu bar when it has one,
// else its frame's top edge.
int contentTop(const QWidget& window);
// Moves the dialog, each time it is about to show at its final size, centred over `over`'s window
// and below that window's menu bar, kept on the screen. The dialog may outlive `over`.
void placeOverWindow(QDialog& dialog, const QWidget& over);

} // namespace uip
