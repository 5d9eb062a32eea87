// SPDX-License-Identifier: GPL-3.0-or-later
// The history by bridge: one row per A target, read from the stored records in one query, and
// its text forms for the command line (table, CSV, JSON).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "history/operation.h"

// What the history knows of one A target. Addresses are in dash form.
struct BridgeSummary {
  std::string a_mac;
  // The version most recently read from it: the version after of the latest record that has one,
  // else that record's version before; empty when none was ever read.
  std::string last_version;
  // Its latest record.
  std::string last_operation;
  Outcome last_outcome = Outcome::kOpen;
  std::string last_at;  // when that record started (UTC)
  std::int64_t operations = 0;
  bool operator==(const BridgeSummary&) const = default;
};

// One line per bridge under a header; "-" for a version never read.
std::string BridgesTable(const std::vector<BridgeSummary>& bridges);
// A header line, then one line per bridge (RFC 4180 quoting).
std::string BridgesCsv(const std::vector<BridgeSummary>& bridges);
// An array of objects with the CSV's column names; "last_version" is null when never read and
// "operations" a number.
std::string BridgesJson(const std::vector<BridgeSummary>& bridges);
nlohmann::ordered_json BridgesJsonArray(const std::vector<BridgeSummary>& bridges);
const std::vector<std::string>& BridgesColumns();
