// SPDX-License-Identifier: GPL-3.0-or-later
// What a key press sends to the member: Qt's key event turned into the terminal's keys, so that
// Enter sends "\r", Ctrl+C the interrupt character, the arrows their escape sequences.
#pragma once

class QKeyEvent;
class TerminalScreen;

// Sends the key through `screen`'s keyboard; false when the key sends nothing (a lone modifier).
bool SendKeyEvent(TerminalScreen& screen, const QKeyEvent& event);
