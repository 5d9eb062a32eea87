// SPDX-License-Identifier: GPL-3.0-or-later
// Where the main window opens: its designed place, moved only as far as needed to be seen whole.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The top-left corner for a window frame of `frame` size wanted at `wanted` within `available`:
// `wanted` where the frame fits there; otherwise moved (never resized) into the area, and where
// the frame is larger than the area, its top-left corner kept visible.
QPoint FittedPosition(QPoint wanted, QSize frame, const QRect& available);

// Moves a top-level window to `wanted`, or as near as its screen's available area allows. Before
// the window manager has framed the window, a title bar's height stands in for the frame.
void PlaceOnScreen(QWidget* window, QPoint wanted);
