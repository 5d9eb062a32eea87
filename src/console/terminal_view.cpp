// SPDX-License-Identifier: GPL-3.0-or-later
// Painting by runs of equal style, selection by character cells, a single-shot timer that turns
// any amount of output into at most one repaint per interval.
#include "console/terminal_view.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "console/terminal_accessible.h"
#include "console/terminal_keys.h"

namespace {

// The colours of a console: light grey on black.
constexpr QRgb kForeground = qRgb(0xD0, 0xD0, 0xD0);
constexpr QRgb kBackground = qRgb(0x00, 0x00, 0x00);

// kDefaultColor (alpha 0) becomes the console's fallback colour; any other value is used as it is,
// since the screen builds it with alpha FF.
QColor ColorOf(std::uint32_t color, QRgb fallback) {
  return QColor::fromRgb(color == kDefaultColor ? fallback : static_cast<QRgb>(color));
}

QString TextOf(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

// The terminal keeps kRows by kColumns whatever the widget's size, with kScrollback lines kept
// above.
TerminalView::TerminalView(QWidget* parent)
    : QAbstractScrollArea(parent), screen_(kRows, kColumns, kScrollback) {
  InstallTerminalAccessibility();
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  setFont(font);
  setFocusPolicy(Qt::StrongFocus);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setAutoFillBackground(false);
  setAccessibleName(tr("Console output"));
  // What the terminal sends back (keys, answers to queries) goes to input_ only when one is set;
  // otherwise it is dropped.
  screen_.SetOutput([this](std::string_view bytes) {
    if (input_) input_(bytes);
  });
  // A named child, so that its ticks can be watched.
  refresh_timer_.setParent(this);
  refresh_timer_.setObjectName(QStringLiteral("RefreshTimer"));
  // Single-shot, and started only when idle in Feed: the first write after a refresh schedules one
  // tick an interval later, and every write before it joins that tick.
  refresh_timer_.setSingleShot(true);
  refresh_timer_.setInterval(kRefreshInterval);
  connect(&refresh_timer_, &QTimer::timeout, this, &TerminalView::Refresh);
  UpdateScrollBar();
}

// The screen takes the bytes at once; painting waits for the timer, so a thousand writes within
// one interval cost one Refresh.
void TerminalView::Feed(std::string_view bytes) {
  screen_.Feed(bytes);
  if (!refresh_timer_.isActive()) refresh_timer_.start();
}

// Clearing also drops any selection, resumes following the bottom and repaints now, without
// waiting for the timer.
void TerminalView::Clear() {
  screen_.Reset();
  has_selection_ = false;
  selecting_ = false;
  follow_ = true;
  RefreshNow();
}

// Stopping first keeps a pending tick from repeating the work right after.
void TerminalView::RefreshNow() {
  refresh_timer_.stop();
  Refresh();
}

void TerminalView::Refresh() {
  // TakeChanged also flushes libvterm's merged damage, so its flag covers everything fed so far;
  // when nothing changed, nothing is done.
  if (!screen_.TakeChanged()) return;
  ++refreshes_;
  UpdateScrollBar();
  viewport()->update();
  // This runs after the scroll bar has moved, so TopLine already reflects the new value.
  UpdateVisibleText();
}

// The range is the scrollback's size: value 0 puts the oldest kept line at the top, the maximum
// shows the screen's own rows.
void TerminalView::UpdateScrollBar() {
  QScrollBar* bar = verticalScrollBar();
  const int last = static_cast<int>(screen_.ScrollbackSize());
  // Marks the view's own changes, so scrollContentsBy does not take them for the user scrolling
  // and alter follow_ or top_line_.
  adjusting_ = true;
  bar->setRange(0, last);
  bar->setPageStep(kRows);
  if (follow_) {
    bar->setValue(last);
  } else {
    // Hold the same lines in view while old ones leave the scrollback.
    const std::uint64_t first = screen_.FirstLine();
    // top_line_ is an absolute line number, so the value is its distance from FirstLine: with
    // top_line_ 500 and first 480 the value is 20. Once 500 has been dropped the value is 0, and
    // it is never more than last.
    bar->setValue(top_line_ <= first ? 0
                                     : static_cast<int>(std::min<std::uint64_t>(
                                           top_line_ - first, static_cast<std::uint64_t>(last))));
  }
  adjusting_ = false;
}

// Called on every change of the scroll value; only changes made by the user update follow_ (true
// when at the bottom) and the remembered top line.
void TerminalView::scrollContentsBy(int, int) {
  if (!adjusting_) {
    QScrollBar* bar = verticalScrollBar();
    follow_ = bar->value() >= bar->maximum();
    top_line_ = screen_.FirstLine() + static_cast<std::uint64_t>(bar->value());
  }
  viewport()->update();
  UpdateVisibleText();
}

std::uint64_t TerminalView::TopLine() const {
  return screen_.FirstLine() +
         static_cast<std::uint64_t>(std::max(verticalScrollBar()->value(), 0));
}

// Rebuilds the kRows lines from TopLine, with trailing empty lines dropped. Only when the text
// differs is accessibility told, as a replacement of the old text by the new from position 0.
void TerminalView::UpdateVisibleText() {
  QString text;
  const std::uint64_t top = TopLine();
  for (int row = 0; row < kRows; ++row) {
    if (row > 0) text += QLatin1Char('\n');
    text += TextOf(screen_.LineText(top + static_cast<std::uint64_t>(row)));
  }
  while (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  if (text == visible_text_) return;
  const QString old = visible_text_;
  visible_text_ = text;
  if (QAccessible::isActive()) {
    QAccessibleTextUpdateEvent update(this, 0, old, visible_text_);
    QAccessible::updateAccessibility(&update);
  }
}

// Cell size comes from the font, at least 1, so the divisions in PointAt and paintEvent never
// divide by zero.
int TerminalView::CellWidth() const {
  return std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('M')));
}

int TerminalView::CellHeight() const { return std::max(1, fontMetrics().height()); }

// Room for kColumns by kRows cells, the frame on both sides and the scroll bar.
QSize TerminalView::sizeHint() const {
  const int frame = 2 * frameWidth();
  return QSize(kColumns * CellWidth() + frame + verticalScrollBar()->sizeHint().width(),
               kRows * CellHeight() + frame);
}

void TerminalView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  viewport()->update();
}

// The selection is half-open: its start cell is selected, its end cell is not.
bool TerminalView::Selected(std::uint64_t line, int column) const {
  if (!has_selection_) return false;
  const Point start = std::min(anchor_, head_);
  const Point end = std::max(anchor_, head_);
  const Point here{line, column};
  return start <= here && here < end;
}

void TerminalView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), QColor(kBackground));
  const int width = CellWidth();
  const int height = CellHeight();
  const int ascent = fontMetrics().ascent();
  const QPalette& colors = palette();
  const std::uint64_t top = TopLine();
  // The cursor's absolute line is the number of the screen's top row plus the cursor's row.
  const std::uint64_t cursor_line = screen_.FirstLine() + screen_.ScrollbackSize() +
                                    static_cast<std::uint64_t>(screen_.CursorRow());
  // One more row than fits whole, so a partly visible bottom row is still drawn, but never more
  // than kRows.
  const int rows_shown = std::min(kRows, viewport()->height() / height + 1);
  for (int row = 0; row < rows_shown; ++row) {
    const std::uint64_t line = top + static_cast<std::uint64_t>(row);
    const std::vector<Cell> cells = screen_.Line(line);
    const int y = row * height;
    std::size_t column = 0;
    while (column < cells.size()) {
      // One run: cells of one style and selection state, single width.
      const Cell& first = cells[column];
      const bool selected = Selected(line, static_cast<int>(column));
      std::size_t end = column + 1;
      // A double-width cell is a run by itself two cells wide; the width-0 cell after it becomes a
      // one-cell run that only fills its background.
      if (first.width == 1) {
        while (end < cells.size() && cells[end].width == 1 && cells[end].style == first.style &&
               Selected(line, static_cast<int>(end)) == selected) {
          ++end;
        }
      }
      QColor fg = ColorOf(first.style.foreground, kForeground);
      QColor bg = ColorOf(first.style.background, kBackground);
      if (first.style.flags & CellStyle::kReverse) std::swap(fg, bg);
      // Selection colours replace the cell's own, reverse included.
      if (selected) {
        fg = colors.color(QPalette::HighlightedText);
        bg = colors.color(QPalette::Highlight);
      }
      const int x = static_cast<int>(column) * width;
      const int cells_wide = first.width == 2 ? 2 : static_cast<int>(end - column);
      // The viewport was already filled black, so only other backgrounds are painted.
      if (bg != QColor(kBackground)) painter.fillRect(x, y, cells_wide * width, height, bg);
      QString text;
      for (std::size_t i = column; i < end; ++i) {
        if (cells[i].width == 0) continue;
        const char32_t ch = cells[i].ch == 0 ? U' ' : cells[i].ch;
        text += QString::fromUcs4(&ch, 1);
      }
      // Runs of blanks skip drawing; the font is set per run from its flags.
      if (!text.trimmed().isEmpty()) {
        QFont font = painter.font();
        font.setBold(first.style.flags & CellStyle::kBold);
        font.setItalic(first.style.flags & CellStyle::kItalic);
        font.setUnderline(first.style.flags & CellStyle::kUnderline);
        font.setStrikeOut(first.style.flags & CellStyle::kStrike);
        painter.setFont(font);
        painter.setPen(fg);
        painter.drawText(x, y + ascent, text);
      }
      column = end;
    }
    // The cursor is drawn over the row's text: a filled block with focus, an outline without.
    if (line == cursor_line && screen_.CursorVisible()) {
      const QRect cell(screen_.CursorColumn() * width, y, width, height);
      if (hasFocus()) {
        painter.fillRect(cell, QColor(kForeground));
      } else {
        painter.setPen(QColor(kForeground));
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
      }
    }
  }
}

void TerminalView::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers chord =
      event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
  // The chord mask ignores Alt, so Ctrl+Shift+Alt+C copies too; these chords never reach the
  // member.
  if (chord == (Qt::ControlModifier | Qt::ShiftModifier) && event->key() == Qt::Key_C) {
    CopySelection();
    return;
  }
  if (chord == (Qt::ControlModifier | Qt::ShiftModifier) && event->key() == Qt::Key_A) {
    SelectAll();
    return;
  }
  if (chord == (Qt::ControlModifier | Qt::ShiftModifier) && event->key() == Qt::Key_S) {
    emit StopChord();
    return;
  }
  if (event->modifiers() & Qt::ShiftModifier &&
      (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
    QScrollBar* bar = verticalScrollBar();
    // Scrolls the view by a page without sending anything; scrollContentsBy then updates follow_.
    bar->setValue(bar->value() + (event->key() == Qt::Key_PageUp ? -kRows : kRows));
    return;
  }
  // With no input connected, or a key that sends nothing, the event goes to the base class.
  if (!input_ || !SendKeyEvent(screen_, *event)) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  // Typing brings the view back to the bottom.
  if (!follow_) {
    follow_ = true;
    UpdateScrollBar();
  }
}

bool TerminalView::focusNextPrevChild(bool) { return false; }  // Tab belongs to the member

// Accepting ShortcutOverride makes Qt deliver the key as a key press here instead of firing a
// window shortcut.
bool TerminalView::event(QEvent* event) {
  // Keys the member should have, not window shortcuts.
  if (event->type() == QEvent::ShortcutOverride) {
    event->accept();
    return true;
  }
  return QAbstractScrollArea::event(event);
}

TerminalView::Point TerminalView::PointAt(const QPoint& position) const {
  const int row = std::clamp(position.y() / CellHeight(), 0, kRows - 1);
  // The column rounds to the nearest cell boundary: with cells 10 wide, x 14 gives 1 and x 15
  // gives 2; kColumns is allowed, so a selection can end after the last cell.
  const int column = std::clamp((position.x() + CellWidth() / 2) / CellWidth(), 0, kColumns);
  return Point{TopLine() + static_cast<std::uint64_t>(row), column};
}

void TerminalView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  // A press starts a new selection, empty until the mouse reaches another point.
  anchor_ = head_ = PointAt(event->position().toPoint());
  selecting_ = true;
  has_selection_ = false;
  viewport()->update();
}

void TerminalView::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_) return;
  head_ = PointAt(event->position().toPoint());
  // Moving back onto the anchor empties the selection again.
  has_selection_ = anchor_ != head_;
  viewport()->update();
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event) {
  if (!selecting_ || event->button() != Qt::LeftButton) return;
  selecting_ = false;
  QClipboard* clipboard = QApplication::clipboard();
  // On release the text also goes to the primary selection where the platform has one.
  if (has_selection_ && clipboard->supportsSelection()) {
    clipboard->setText(SelectedText(), QClipboard::Selection);
  }
}

// The shortcuts shown are the chords handled in keyPressEvent.
void TerminalView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(tr("&Copy"), this, &TerminalView::CopySelection);
  copy->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  copy->setEnabled(has_selection_);
  QAction* all = menu.addAction(tr("Select &All"), this, &TerminalView::SelectAll);
  all->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
  menu.exec(event->globalPos());
}

// The first line is taken from the start column, the last up to the end column, and lines between
// whole, joined by newlines, with each line's trailing blanks dropped by LineText.
QString TerminalView::SelectedText() const {
  if (!has_selection_) return {};
  const Point start = std::min(anchor_, head_);
  const Point end = std::max(anchor_, head_);
  QString text;
  for (std::uint64_t line = start.line; line <= end.line; ++line) {
    if (line > start.line) text += QLatin1Char('\n');
    text += TextOf(screen_.LineText(line, line == start.line ? start.column : 0,
                                    line == end.line ? end.column : kColumns));
  }
  return text;
}

void TerminalView::SelectAll() {
  anchor_ = Point{screen_.FirstLine(), 0};
  // From the first column of the oldest kept line to past the last column of the screen's bottom
  // row.
  head_ = Point{screen_.EndLine() - 1, kColumns};
  has_selection_ = true;
  viewport()->update();
}

// Without a selection the clipboard is left as it was.
void TerminalView::CopySelection() {
  if (has_selection_) QApplication::clipboard()->setText(SelectedText());
}
