// SPDX-License-Identifier: GPL-3.0-or-later
// The state machine that finds device control strings in a member's output.
#include "console/status_request_filter.h"

#include <array>

namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';
// Cancel and substitute abort an escape sequence or string.
constexpr char kCan = '\x18';
constexpr char kSub = '\x1a';

// The status-string requests libvterm 0.1.4 answers itself, as the string's whole content.
constexpr std::array<std::string_view, 5> kKnownRequests = {"$qm", "$qr", "$qs", "$q q",
                                                            "$q\"q"};
constexpr std::size_t kLongestKnown = 4;
// libvterm 0.1.4 keeps 16 arguments of a control sequence and writes past them when given more.
constexpr int kMostSeparators = 15;

bool Known(const std::string& content) {
  for (std::string_view known : kKnownRequests) {
    if (content == known) return true;
  }
  return false;
}

// Bytes that do not end an escape sequence in libvterm 0.1.4 before its final byte: intermediates,
// control characters (carried out, or ignored as NUL and DEL are) and bytes above 0x7e. "ESC ( P"
// and "ESC ^C P" start a device control string as "ESC P" does.
bool KeepsTheEscape(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u < 0x30 && c != kEsc && c != kCan && c != kSub) || u >= 0x7F;
}

}  // namespace

void StatusRequestFilter::Reset() {
  state_ = State::kText;
  escape_in_string_ = false;
  held_.clear();
  content_.clear();
}

void StatusRequestFilter::EndString(std::string& out, std::string_view terminator) {
  if (state_ == State::kString && !terminator.empty() && Known(content_)) {
    out += held_;
    out += terminator;
  }
  held_.clear();
  content_.clear();
  escape_in_string_ = false;
  state_ = State::kText;
}

std::string StatusRequestFilter::Filter(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    switch (state_) {
      case State::kText:
        if (c == kEsc) {
          held_.assign(1, kEsc);
          state_ = State::kEscape;
        } else {
          out += c;
        }
        break;
      case State::kEscape:
        if (c == '[') {
          out += held_;
          out += c;
          held_.clear();
          separators_ = 0;
          state_ = State::kCsi;
        } else if (c == 'P') {
          // Only "ESC P" itself is kept: what stood between does nothing inside a string.
          held_.assign("\x1bP");
          content_.clear();
          state_ = State::kString;
        } else if (c == kEsc) {
          out.append(held_, 1);  // a new escape sequence; the old ESC was nothing
          held_.assign(1, kEsc);
        } else if (KeepsTheEscape(c)) {
          held_ += c;
        } else {
          out += held_;
          out += c;
          held_.clear();
          state_ = State::kText;
        }
        break;
      case State::kCsi:
      case State::kCsiDrop: {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == kEsc) {
          // The ESC ends the sequence for libvterm, but it is held and may be dropped with what
          // follows: CAN ends the sequence instead, so what comes after cannot complete it.
          if (state_ == State::kCsi) out += kCan;
          held_.assign(1, kEsc);
          state_ = State::kEscape;
        } else if (c == kCan || c == kSub) {
          out += c;
          state_ = State::kText;
        } else if (u >= 0x40 && u <= 0x7E) {
          // The repeat's count could only be carried out safely with a character before it;
          // CAN ends the sequence without it, in every case.
          if (state_ == State::kCsi) out += c == 'b' ? kCan : c;
          state_ = State::kText;
        } else if (state_ == State::kCsiDrop) {
          if (u < 0x20) out += c;  // controls are still carried out
        } else if ((c == ';' || c == ':') && ++separators_ > kMostSeparators) {
          out += kCan;
          state_ = State::kCsiDrop;
        } else {
          out += c;  // parameters, intermediates, controls carried out inside the sequence
        }
        break;
      }
      case State::kString:
      case State::kDrop:
        if (escape_in_string_) {
          if (c == '\\') {
            EndString(out, "\x1b\\");
          } else {
            // ESC and something else: the string is given up; the ESC starts a new sequence.
            EndString(out, {});
            held_.assign(1, kEsc);
            state_ = State::kEscape;
            --i;
          }
        } else if (c == kEsc) {
          escape_in_string_ = true;
        } else if (c == kBel) {
          EndString(out, "\x07");  // BEL ends a string for libvterm as ST does
        } else if (c == kCan || c == kSub) {
          EndString(out, {});
          out += c;
        } else if (state_ == State::kString) {
          content_ += c;
          held_ += c;
          if (content_.size() > kLongestKnown) {
            held_.clear();
            content_.clear();
            state_ = State::kDrop;
          }
        }
        break;
    }
  }
  return out;
}
