// SPDX-License-Identifier: GPL-3.0-or-later
// Placing the main window on the screen.
#include "app/window_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

// With an area of 1920x1040 at the origin and an 800x600 frame wanted at (1500, 100): x = max(0,
// min(1500, 1120)) = 1120, and y stays 100. When the frame is wider than the area, min goes left
// of the area and max wins.
QPoint FittedPosition(QPoint wanted, QSize frame, const QRect& available) {
  const int x = std::max(
      available.left(), std::min(wanted.x(), available.left() + available.width() - frame.width()));
  const int y = std::max(
      available.top(), std::min(wanted.y(), available.top() + available.height() - frame.height()));
  return {x, y};
}

void PlaceOnScreen(QWidget* window, QPoint wanted) {
  // Uses the screen under the wanted point, or else the primary one. With no screen at all, the
  // window moves there unfitted.
  QScreen* screen = QGuiApplication::screenAt(wanted);
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) {
    window->move(wanted);
    return;
  }
  QSize frame = window->frameGeometry().size();
  // Equal sizes mean no decoration is known yet, so a border on each side and a title bar over the
  // top border are added.
  if (frame == window->size()) {
    const int border =
        window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    frame +=
        QSize(2 * border, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window) +
                              2 * border);
  }
  window->move(FittedPosition(wanted, frame, screen->availableGeometry()));
}
