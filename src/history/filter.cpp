// SPDX-License-Identifier: GPL-3.0-or-later
// Reading filter words: addresses, dates and outcome names.
#include "history/filter.h"

#include "common/mac_address.h"

#include <cstdio>

namespace {

// Compares ASCII codes directly, so the locale cannot change what counts as a digit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads `count` digits at `pos` into `value`.
bool Digits(const std::string& text, std::size_t pos, std::size_t count, int& value) {
  // The bounds check comes first, so text[i] is never read past the end. On failure `value` may
  // hold a partial number.
  if (pos + count > text.size()) return false;
  value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (!IsDigit(text[i])) return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // `month` must be 1 to 12. In NormalizeSinceText the month range is tested before DaysIn is
  // called, so the index stays in range.
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<std::string> NormalizeMacText(const std::string& text) {
  const std::optional<MacAddress> mac = ParseMacText(text);
  if (!mac) return std::nullopt;
  return ColonForm(*mac);
}

std::optional<std::string> NormalizeSinceText(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Digits bounds-checks the year. The size test then makes text[4] and text[7] safe to read.
  if (!Digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' ||
      !Digits(text, 5, 2, month) || text[7] != '-' || !Digits(text, 8, 2, day)) {
    return std::nullopt;
  }
  std::size_t pos = 10;
  if (pos < text.size() && (text[pos] == 'T' || text[pos] == 't' || text[pos] == ' ')) {
    // The test pos + 3 >= size guards text[pos + 3]; Digits guards its own reads.
    if (!Digits(text, pos + 1, 2, hour) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
        !Digits(text, pos + 4, 2, minute)) {
      return std::nullopt;
    }
    // Seconds stay 0 unless a ":SS" follows.
    pos += 6;
    if (pos < text.size() && text[pos] == ':') {
      if (!Digits(text, pos + 1, 2, second)) return std::nullopt;
      pos += 3;
    }
  }
  // One optional Z; any other trailing character makes pos differ from the size, so the text is
  // refused.
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) ++pos;
  if (pos != text.size()) return std::nullopt;
  // Rejects years before 1970, and day 29 of February outside leap years.
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > DaysIn(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    return std::nullopt;
  }
  // The output has a fixed length of 24 characters, because Digits caps each field at its width:
  // four year digits, and two for each other field.
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.000Z", year, month, day, hour,
                minute, second);
  return out;
}

// Checks the address, then the date, then the outcome; the first bad word sets `error` and ends
// the parse.
std::optional<HistoryFilter> ParseHistoryFilter(const std::string& mac, const std::string& since,
                                                const std::string& outcome, std::string& error) {
  HistoryFilter filter;
  if (!mac.empty()) {
    const auto normal = NormalizeMacText(mac);
    if (!normal) {
      error = "not a MAC address: \"" + mac + "\" (expected 00-01-40-0A-0B-0C)";
      return std::nullopt;
    }
    filter.mac = *normal;
  }
  if (!since.empty()) {
    const auto normal = NormalizeSinceText(since);
    if (!normal) {
      error = "not a date: \"" + since + "\" (expected YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS], UTC)";
      return std::nullopt;
    }
    filter.since = *normal;
  }
  if (!outcome.empty()) {
    filter.outcome = ParseOutcome(outcome);
    if (!filter.outcome) {
      error = "not an outcome: \"" + outcome +
              "\" (expected succeeded, failed, declined, stopped, interrupted or open)";
      return std::nullopt;
    }
  }
  return filter;
}
