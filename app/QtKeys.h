#pragma once
// The window's key events in the keyboard's terms.

// The virtual-key code of a Qt key code (Qt::Key), or 0 for keys the program does not use.
int VirtualKeyFromQtKey(int qtKey);
