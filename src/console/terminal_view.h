// SPDX-License-Identifier: GPL-3.0-or-later
// A terminal on screen: paints a TerminalScreen in a monospace font with a scroll bar over the
// bounded scrollback, repaints on its own clock (never per byte), lets the user select and copy
// text (mouse, Ctrl+Shift+A, Ctrl+Shift+C, context menu), sends typed keys to the member (all but
// the console's own chords) and shows its text to accessibility.
#pragma once

#include <QAbstractScrollArea>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string_view>

#include "console/terminal_screen.h"

class TerminalView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  static constexpr std::size_t kScrollback = 10000;
  // At most this many repaints per second, however fast the member writes.
  static constexpr int kRefreshInterval = 33;

  explicit TerminalView(QWidget* parent = nullptr);

  // Where typed keys and the terminal's answers go; none drops them.
  void SetInput(std::function<void(std::string_view)> input) { input_ = std::move(input); }
  void Feed(std::string_view bytes);
  void Clear();

  TerminalScreen& Screen() { return screen_; }
  // The text shown now (the rows in view), as accessibility reads it.
  const QString& VisibleText() const { return visible_text_; }
  QString SelectedText() const;
  void SelectAll();
  void CopySelection();
  // Repaints since construction, for measuring the refresh rate.
  std::uint64_t Refreshes() const { return refreshes_; }
  // Brings the view up to date at once instead of at the next tick.
  void RefreshNow();

  QSize sizeHint() const override;

 signals:
  // Ctrl+Shift+S was typed: the console's Stop, a chord no member needs.
  void StopChord();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool focusNextPrevChild(bool next) override;
  bool event(QEvent* event) override;

 private:
  struct Point {
    std::uint64_t line = 0;
    int column = 0;
    auto operator<=>(const Point&) const = default;
  };

  void Refresh();
  void UpdateScrollBar();
  void UpdateVisibleText();
  std::uint64_t TopLine() const;
  Point PointAt(const QPoint& position) const;
  bool Selected(std::uint64_t line, int column) const;
  int CellWidth() const;
  int CellHeight() const;

  TerminalScreen screen_;
  QTimer refresh_timer_;
  std::function<void(std::string_view)> input_;
  QString visible_text_;
  std::uint64_t refreshes_ = 0;
  bool follow_ = true;          // keep the newest line in view
  std::uint64_t top_line_ = 0;  // the first line in view while not following
  bool adjusting_ = false;      // the scroll bar is being set from here
  bool selecting_ = false;
  bool has_selection_ = false;
  Point anchor_;
  Point head_;
};
