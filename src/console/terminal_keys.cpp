// SPDX-License-Identifier: GPL-3.0-or-later
// Key events to terminal input: named keys by table, Ctrl+letter as the control character,
// everything else as the characters the key produced.
#include "console/terminal_keys.h"

#include <QKeyEvent>

#include "console/terminal_screen.h"

namespace {

struct NamedKey {
  int qt;
  TerminalKey key;
};

constexpr NamedKey kNamedKeys[] = {
    {Qt::Key_Return, TerminalKey::kEnter},
    {Qt::Key_Enter, TerminalKey::kEnter},
    {Qt::Key_Tab, TerminalKey::kTab},
    {Qt::Key_Backtab, TerminalKey::kTab},
    {Qt::Key_Backspace, TerminalKey::kBackspace},
    {Qt::Key_Escape, TerminalKey::kEscape},
    {Qt::Key_Up, TerminalKey::kUp},
    {Qt::Key_Down, TerminalKey::kDown},
    {Qt::Key_Left, TerminalKey::kLeft},
    {Qt::Key_Right, TerminalKey::kRight},
    {Qt::Key_Insert, TerminalKey::kInsert},
    {Qt::Key_Delete, TerminalKey::kDelete},
    {Qt::Key_Home, TerminalKey::kHome},
    {Qt::Key_End, TerminalKey::kEnd},
    {Qt::Key_PageUp, TerminalKey::kPageUp},
    {Qt::Key_PageDown, TerminalKey::kPageDown},
};

int Modifiers(Qt::KeyboardModifiers qt) {
  int modifiers = 0;
  if (qt & Qt::ShiftModifier) modifiers |= kModShift;
  if (qt & Qt::AltModifier) modifiers |= kModAlt;
  if (qt & Qt::ControlModifier) modifiers |= kModCtrl;
  return modifiers;
}

}  // namespace

bool SendKeyEvent(TerminalScreen& screen, const QKeyEvent& event) {
  const int modifiers = Modifiers(event.modifiers());
  for (const NamedKey& named : kNamedKeys) {
    if (event.key() == named.qt) {
      // Shift+Tab reaches Qt as Backtab already carrying Shift.
      screen.SendKey(named.key, modifiers);
      return true;
    }
  }
  if ((modifiers & kModCtrl) && event.key() >= Qt::Key_At && event.key() <= Qt::Key_Underscore) {
    // Ctrl+letter: the control character, whatever the keyboard layout made of the text.
    const char32_t base = static_cast<char32_t>(event.key());
    screen.SendChar(base >= U'A' && base <= U'Z' ? base - U'A' + U'a' : base,
                    modifiers & ~kModShift);
    return true;
  }
  const QString text = event.text();
  bool sent = false;
  for (char32_t ch : text.toUcs4()) {
    if (ch < 0x20 || ch == 0x7F) continue;  // control characters come from the keys above
    // The character already carries Shift.
    screen.SendChar(ch, modifiers & ~kModShift);
    sent = true;
  }
  return sent;
}
