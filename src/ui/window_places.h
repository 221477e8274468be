#pragma once

#include <QRect>

class QWidget;

namespace zorvan::ui {

// Puts a window beside another one (to its right, else its left, else below or above it) on that
// window's screen, so that neither covers the other. Where the screen has no such room, the window
// goes over the other one: centred, or along its left or right edge, whichever covers least of
// avoid (a global rectangle: the main window's preview, which the user is watching).
void PlaceBeside(QWidget& window, const QWidget& anchor, const QRect& avoid = {});
// The same for a window that nobody has placed yet (neither the program nor a stored placement):
// a window keeps the place it was given, or the one the user moved it to.
void PlaceBesideOnce(QWidget& window, const QWidget& anchor, const QRect& avoid = {});

// A window rectangle (without its frame) moved onto the screen it overlaps most, or onto the
// primary screen when it overlaps none, and shrunk to that screen where it is larger, so that a
// stored place from another monitor setup or another font size cannot leave a window out of
// reach. A rectangle wholly on a screen comes back as it was.
QRect PulledOntoScreen(const QRect& rect);
// A rectangle shrunk to an area's size where it is larger, then moved by as little as needed to
// lie inside it.
QRect FittedInto(QRect rect, const QRect& area);
// Moves and shrinks a top-level window, its frame included, into the available area of its
// screen (never below its minimum size).
void KeepOnScreen(QWidget& window);
// KeepOnScreen each time the window is shown, and once more when the window manager has put its
// frame around it: a place kept from another scale or screen may put the title bar out of reach
// only once the frame is there.
void KeepOnScreenAtEveryShow(QWidget& window);

}  // namespace zorvan::ui
