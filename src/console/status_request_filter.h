// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps the status-string requests (DECRQSS, "ESC P $ q Pt ESC \") that the system's libvterm
// (0.1.4) does not know from reaching it: it answers those through a printf format that reads an
// argument it was never given, undefined behaviour any member's output could trigger. libvterm
// also takes the request from whatever part of a device control string came in the last write, so
// a string is only ever passed on whole, in one write, and only when it is a request libvterm
// knows ("m", "r", "s", " q", "\"q"); every other device control string (libvterm acts on none)
// is dropped. libvterm 0.1.4 also loops for ever on a repeat (REP, "CSI n b") before any character
// was printed: a repeat's final byte is replaced by CAN, which ends the sequence unperformed; and
// it writes past its argument array when a control sequence has more than 16 arguments: such a
// sequence is ended by CAN at its 16th separator and the rest of it dropped. All
// other bytes pass unchanged and in order, however the stream is cut into writes.
#pragma once

#include <string>
#include <string_view>

class StatusRequestFilter {
 public:
  // The bytes of `input` that may reach libvterm now, to be written to it in one piece; the start
  // of an escape sequence or string whose end has not come yet is held until it has.
  std::string Filter(std::string_view input);
  // Forgets whatever was held (the terminal is reset).
  void Reset();

 private:
  enum class State {
    kText,    // outside escape sequences and strings
    kEscape,  // ESC seen (and bytes that do not end the sequence): is it "ESC P"?
    kCsi,      // in a control sequence (passed on as it comes, but for a repeat's final byte)
    kCsiDrop,  // in a control sequence with too many arguments, ended already: dropped
    kString,  // in a device control string, its content held
    kDrop,    // in a device control string that is dropped, up to its end
  };
  // The string ends here with `terminator` (empty: cut short): passed on whole with it when it is
  // a request libvterm knows, else dropped.
  void EndString(std::string& out, std::string_view terminator);

  State state_ = State::kText;
  bool escape_in_string_ = false;  // ESC seen inside the string; "\" ends it
  int separators_ = 0;             // argument separators of the control sequence so far
  std::string held_;               // the bytes held back, from their ESC
  std::string content_;            // the string's content so far
};
