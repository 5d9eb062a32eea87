// SPDX-License-Identifier: GPL-3.0-or-later
// The member output's carriage-return and line-feed rules and its cap.
#include "history/member_output.h"

void MemberOutputText::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::kEscape:
        // ESC [ starts a control sequence; ESC ] / P / X / ^ / _ a string up to BEL or ESC \;
        // anything else is a two-byte sequence.
        if (c == '[') {
          state_ = State::kCsi;
        } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
          state_ = State::kString;
        } else {
          state_ = State::kText;
        }
        continue;
      case State::kCsi:
        if (byte >= 0x40 && byte <= 0x7E) state_ = State::kText;  // the final byte
        continue;
      case State::kString:
        if (c == '\a') state_ = State::kText;
        if (c == '\x1b') state_ = State::kStringEscape;
        continue;
      case State::kStringEscape:
        state_ = c == '\\' ? State::kText : State::kString;
        continue;
      case State::kText:
        break;
    }
    switch (c) {
      case '\x1b':
        state_ = State::kEscape;
        break;
      case '\r':
        column_ = 0;
        break;
      case '\n':
        EndLine();
        break;
      case '\b':
        if (column_ > 0) --column_;
        break;
      case '\t':
        Put(' ');
        while (column_ % 8 != 0) Put(' ');
        break;
      default:
        if (byte >= 0x20 && byte != 0x7F) Put(c);  // other control characters show nothing
    }
  }
  Trim();
}

void MemberOutputText::Put(char c) {
  if (column_ < line_.size()) {
    line_[column_] = c;
  } else {
    line_.append(column_ - line_.size(), ' ');
    line_ += c;
  }
  ++column_;
}

void MemberOutputText::EndLine() {
  done_ += line_;
  done_ += '\n';
  line_.clear();
  column_ = 0;
}

void MemberOutputText::Trim() {
  // Dropping from the front only once twice the cap has gathered keeps the copying linear.
  if (done_.size() > 2 * cap_) {
    done_.erase(0, done_.size() - cap_);
    cut_ = true;
  }
  // A line that never ends (a flood without line breaks) is bounded too; the rewrite position
  // moves with it.
  if (line_.size() > 2 * cap_) {
    const std::size_t drop = line_.size() - cap_;
    line_.erase(0, drop);
    column_ = column_ > drop ? column_ - drop : 0;
    cut_ = true;
  }
}

std::string MemberOutputText::Text() const {
  std::string text = done_ + line_;
  bool cut = cut_;
  if (text.size() > cap_) {
    text.erase(0, text.size() - cap_);
    cut = true;
  }
  // Start at a whole character: a cut inside a multi-byte UTF-8 sequence would show as garbage.
  std::size_t start = 0;
  while (cut && start < text.size() && start < 3 &&
         (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    ++start;
  }
  return text.substr(start);
}

void MemberOutputText::Clear() {
  done_.clear();
  line_.clear();
  column_ = 0;
  state_ = State::kText;
  cut_ = false;
}
