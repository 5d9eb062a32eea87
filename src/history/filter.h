// SPDX-License-Identifier: GPL-3.0-or-later
// Which records a query returns, and reading the filter from the words a user typed.
#pragma once

#include <optional>
#include <string>

#include "history/operation.h"

struct HistoryFilter {
  std::string mac;    // colon form, upper case; matches the A or the B address; empty: any
  std::string since;  // stored time form; records started at or after it; empty: any
  std::optional<Outcome> outcome;
};

// A MAC address as ParseMacText reads one: its colon form, upper case.
std::optional<std::string> NormalizeMacText(const std::string& text);

// "YYYY-MM-DD" (midnight UTC) or "YYYY-MM-DDTHH:MM[:SS][Z]" (a blank may stand for the T), read
// as UTC: the stored time form.
std::optional<std::string> NormalizeSinceText(const std::string& text);

// Builds a filter from the command line's words; empty words leave that part open. On bad input
// returns nullopt and says why in `error`.
std::optional<HistoryFilter> ParseHistoryFilter(const std::string& mac, const std::string& since,
                                                const std::string& outcome, std::string& error);
