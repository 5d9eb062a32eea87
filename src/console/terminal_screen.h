// SPDX-License-Identifier: GPL-3.0-or-later
// A terminal's screen and scrollback, Qt-free: libvterm interprets what the member writes (escape
// sequences, UTF-8, carriage returns, wrapping); lines that leave the top of the screen are kept
// in a compact form up to a limit, so memory stays bounded whatever the member prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/status_request_filter.h"

struct VTerm;
struct VTermScreen;

// Colours as 0xAARRGGBB; an alpha of 0 means the terminal's default colour.
inline constexpr std::uint32_t kDefaultColor = 0;

struct CellStyle {
  enum Flag : std::uint8_t { kBold = 1, kUnderline = 2, kItalic = 4, kReverse = 8, kStrike = 16 };
  std::uint32_t foreground = kDefaultColor;
  std::uint32_t background = kDefaultColor;
  std::uint8_t flags = 0;
  bool operator==(const CellStyle&) const = default;
};

// One character cell; a double-width character is followed by a cell of width 0.
struct Cell {
  char32_t ch = 0;  // 0: blank
  std::uint8_t width = 1;
  CellStyle style;
};

// Keys other than characters, as libvterm names them (the values of VTermKey).
enum class TerminalKey {
  kEnter = 1,
  kTab,
  kBackspace,
  kEscape,
  kUp,
  kDown,
  kLeft,
  kRight,
  kInsert,
  kDelete,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
};

enum TerminalModifier : int { kModShift = 1, kModAlt = 2, kModCtrl = 4 };

class TerminalScreen final {
 public:
  TerminalScreen(int rows, int columns, std::size_t scrollback_limit);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  // What the terminal sends back: keys typed, answers to the member's queries.
  void SetOutput(std::function<void(std::string_view)> output) { output_ = std::move(output); }

  void Feed(std::string_view bytes);
  // A blank screen, an empty scrollback, the cursor home, default modes.
  void Reset();

  // Sends what the terminal sends for the key or the character.
  void SendKey(TerminalKey key, int modifiers);
  void SendChar(char32_t ch, int modifiers);

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  // Lines are numbered from the first ever kept since the reset: the scrollback's oldest is
  // FirstLine(), the screen's top row FirstLine() + ScrollbackSize().
  std::uint64_t FirstLine() const { return dropped_; }
  std::size_t ScrollbackSize() const { return scrollback_.size(); }
  std::uint64_t EndLine() const { return dropped_ + scrollback_.size() + rows_; }
  // The cells of line `number` (trailing blanks may be missing); empty outside the kept range.
  std::vector<Cell> Line(std::uint64_t number) const;
  // Its text in UTF-8 from column `from` up to (not including) `to`, trailing blanks dropped.
  std::string LineText(std::uint64_t number, int from = 0, int to = 1 << 30) const;
  // The screen's rows as text, one per line, trailing blanks and empty rows at the end dropped.
  std::string ScreenText() const;
  int CursorRow() const;
  int CursorColumn() const;
  bool CursorVisible() const { return cursor_visible_; }

  // True when anything shown changed since the last call.
  bool TakeChanged();

 private:
  Cell ScreenCell(int row, int column) const;

  int rows_;
  int columns_;
  std::size_t limit_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::deque<std::vector<Cell>> scrollback_;
  std::string pending_;  // the start of a UTF-8 character the next write completes
  StatusRequestFilter requests_;
  std::uint64_t dropped_ = 0;
  bool changed_ = true;
  bool cursor_visible_ = true;
  std::function<void(std::string_view)> output_;
  friend struct TerminalScreenCallbacks;
};

// UTF-8 for one character; invalid code points become U+FFFD.
void AppendUtf8(std::string& out, char32_t ch);
