// SPDX-License-Identifier: GPL-3.0-or-later
// What a member printed, as its terminal showed it: carriage returns rewrite the line (progress
// counters keep only their last state), backspaces step back, escape sequences (colours, cursor
// moves) are dropped. Only the newest `cap` bytes are kept, whatever the member prints.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class MemberOutputText {
 public:
  // The history keeps the last 64 KiB of each member run's output.
  static constexpr std::size_t kDefaultCap = 64 * 1024;

  explicit MemberOutputText(std::size_t cap = kDefaultCap) : cap_(cap) {}

  void Feed(std::string_view bytes);
  // The text so far: finished lines each ending in '\n', then the line being written (if any);
  // at most `cap` bytes, cut at the front.
  std::string Text() const;
  // Whether older text was dropped to keep within the cap.
  bool Cut() const { return cut_; }
  void Clear();

 private:
  enum class State { kText, kEscape, kCsi, kString, kStringEscape };

  void Put(char c);
  void EndLine();
  void Trim();

  std::size_t cap_;
  std::string done_;  // finished lines
  std::string line_;  // the line being written
  std::size_t column_ = 0;
  State state_ = State::kText;
  bool cut_ = false;
};
