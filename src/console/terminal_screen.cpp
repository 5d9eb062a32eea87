// SPDX-License-Identifier: GPL-3.0-or-later
// libvterm's screen layer with our scrollback: damage only raises a flag (the view repaints on its
// own clock), lines pushed off the top are copied into compact cells and the oldest dropped.
#include "console/terminal_screen.h"

#include <vterm.h>

#include <algorithm>

struct TerminalScreenCallbacks {
  static int Damage(VTermRect, void* user) {
    static_cast<TerminalScreen*>(user)->changed_ = true;
    return 1;
  }
  static int MoveRect(VTermRect, VTermRect, void* user) {
    static_cast<TerminalScreen*>(user)->changed_ = true;
    return 1;
  }
  static int MoveCursor(VTermPos, VTermPos, int, void* user) {
    static_cast<TerminalScreen*>(user)->changed_ = true;
    return 1;
  }
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<TerminalScreen*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) {
      self->cursor_visible_ = value->boolean != 0;
      self->changed_ = true;
    }
    return 1;
  }
  static int PushLine(int columns, const VTermScreenCell* cells, void* user);
  static void Output(const char* bytes, std::size_t size, void* user) {
    auto* self = static_cast<TerminalScreen*>(user);
    if (self->output_) self->output_(std::string_view(bytes, size));
  }
};

namespace {

const VTermScreenCallbacks kCallbacks = {
    &TerminalScreenCallbacks::Damage,
    &TerminalScreenCallbacks::MoveRect,
    &TerminalScreenCallbacks::MoveCursor,
    &TerminalScreenCallbacks::SetTermProp,
    nullptr,  // bell
    nullptr,  // resize: the size is ours
    &TerminalScreenCallbacks::PushLine,
    nullptr,  // pop line: the screen never grows
};

std::uint32_t Color(const VTermScreen* screen, VTermColor color, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) {
    return kDefaultColor;
  }
  vterm_screen_convert_color_to_rgb(screen, &color);
  return 0xFF000000u | (std::uint32_t{color.rgb.red} << 16) |
         (std::uint32_t{color.rgb.green} << 8) | color.rgb.blue;
}

Cell Convert(const VTermScreen* screen, const VTermScreenCell& in) {
  Cell out;
  // The right half of a double-width character reads as (uint32_t)-1.
  if (in.chars[0] == static_cast<std::uint32_t>(-1)) {
    out.width = 0;
  } else {
    out.ch = in.chars[0];
    out.width = static_cast<std::uint8_t>(std::clamp<int>(in.width, 1, 2));
  }
  out.style.foreground = Color(screen, in.fg, true);
  out.style.background = Color(screen, in.bg, false);
  std::uint8_t flags = 0;
  if (in.attrs.bold) flags |= CellStyle::kBold;
  if (in.attrs.underline) flags |= CellStyle::kUnderline;
  if (in.attrs.italic) flags |= CellStyle::kItalic;
  if (in.attrs.reverse) flags |= CellStyle::kReverse;
  if (in.attrs.strike) flags |= CellStyle::kStrike;
  out.style.flags = flags;
  return out;
}

}  // namespace

int TerminalScreenCallbacks::PushLine(int columns, const VTermScreenCell* cells, void* user) {
  auto* self = static_cast<TerminalScreen*>(user);
  if (self->limit_ == 0) return 1;
  std::vector<Cell> line;
  if (self->scrollback_.size() >= self->limit_) {
    // Reuse the oldest line's storage: no allocation per line once the scrollback is full.
    line = std::move(self->scrollback_.front());
    self->scrollback_.pop_front();
    ++self->dropped_;
    line.clear();
  }
  int end = columns;
  while (end > 0 && (cells[end - 1].chars[0] == 0 || cells[end - 1].chars[0] == ' ') &&
         VTERM_COLOR_IS_DEFAULT_BG(&cells[end - 1].bg) && !cells[end - 1].attrs.reverse &&
         !cells[end - 1].attrs.underline) {
    --end;
  }
  line.reserve(static_cast<std::size_t>(end));
  for (int column = 0; column < end; ++column) {
    line.push_back(Convert(self->screen_, cells[column]));
  }
  line.shrink_to_fit();
  self->scrollback_.push_back(std::move(line));
  self->changed_ = true;
  return 1;
}

TerminalScreen::TerminalScreen(int rows, int columns, std::size_t scrollback_limit)
    : rows_(std::max(rows, 1)), columns_(std::max(columns, 1)), limit_(scrollback_limit) {
  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &TerminalScreenCallbacks::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  // Whole-screen damage once per feed instead of a call per cell.
  vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_SCROLL);
  // Full-screen programs get a screen of their own that does not flood the scrollback.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

TerminalScreen::~TerminalScreen() { vterm_free(vt_); }

namespace {

// How many bytes at the end of `bytes` begin a UTF-8 sequence that the next read completes.
std::size_t IncompleteTail(std::string_view bytes) {
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    if (byte < 0xC0) return 0;
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    return length > back ? back : 0;
  }
  return 0;
}

}  // namespace

void TerminalScreen::Feed(std::string_view input) {
  if (input.empty()) return;
  const std::string filtered = requests_.Filter(input);
  std::string_view bytes = filtered;
  if (bytes.empty()) return;
  // libvterm loses a character cut between two writes when other text precedes the cut in the
  // same write, so the start of such a character waits for the rest.
  std::string joined;
  if (!pending_.empty()) {
    joined = std::move(pending_) + std::string(bytes);
    pending_.clear();
    bytes = joined;
  }
  const std::size_t held = IncompleteTail(bytes);
  pending_.assign(bytes.substr(bytes.size() - held));
  bytes.remove_suffix(held);
  if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
  changed_ = true;
}

void TerminalScreen::Reset() {
  // CAN ends whatever sequence or string libvterm's parser was in the middle of, as the request
  // filter forgets what it held: neither may carry the last member's half into the next.
  vterm_input_write(vt_, "\x18", 1);
  vterm_screen_reset(screen_, 1);
  pending_.clear();
  requests_.Reset();
  scrollback_.clear();
  dropped_ = 0;
  cursor_visible_ = true;
  changed_ = true;
}

void TerminalScreen::SendKey(TerminalKey key, int modifiers) {
  vterm_keyboard_key(vt_, static_cast<VTermKey>(key), static_cast<VTermModifier>(modifiers));
}

void TerminalScreen::SendChar(char32_t ch, int modifiers) {
  vterm_keyboard_unichar(vt_, ch, static_cast<VTermModifier>(modifiers));
}

Cell TerminalScreen::ScreenCell(int row, int column) const {
  VTermScreenCell cell{};
  if (!vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell)) return {};
  return Convert(screen_, cell);
}

std::vector<Cell> TerminalScreen::Line(std::uint64_t number) const {
  if (number < dropped_ || number >= EndLine()) return {};
  const std::uint64_t index = number - dropped_;
  if (index < scrollback_.size()) return scrollback_[static_cast<std::size_t>(index)];
  const int row = static_cast<int>(index - scrollback_.size());
  std::vector<Cell> line;
  line.reserve(static_cast<std::size_t>(columns_));
  for (int column = 0; column < columns_; ++column) line.push_back(ScreenCell(row, column));
  return line;
}

std::string TerminalScreen::LineText(std::uint64_t number, int from, int to) const {
  const std::vector<Cell> cells = Line(number);
  std::string text;
  std::size_t kept = 0;
  const int end = std::min<int>(to, static_cast<int>(cells.size()));
  for (int column = std::max(from, 0); column < end; ++column) {
    const Cell& cell = cells[static_cast<std::size_t>(column)];
    if (cell.width == 0) continue;
    AppendUtf8(text, cell.ch == 0 ? U' ' : cell.ch);
    if (cell.ch != 0 && cell.ch != U' ') kept = text.size();
  }
  text.resize(kept);
  return text;
}

std::string TerminalScreen::ScreenText() const {
  std::string text;
  std::size_t kept = 0;
  const std::uint64_t top = dropped_ + scrollback_.size();
  for (int row = 0; row < rows_; ++row) {
    if (row > 0) text += '\n';
    text += LineText(top + static_cast<std::uint64_t>(row));
    if (!text.empty() && text.back() != '\n') kept = text.size();
  }
  text.resize(kept);
  return text;
}

int TerminalScreen::CursorRow() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
  return position.row;
}

int TerminalScreen::CursorColumn() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
  return position.col;
}

bool TerminalScreen::TakeChanged() {
  vterm_screen_flush_damage(screen_);
  const bool changed = changed_;
  changed_ = false;
  return changed;
}

void AppendUtf8(std::string& out, char32_t ch) {
  if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) ch = 0xFFFD;
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}
