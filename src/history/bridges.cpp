// SPDX-License-Identifier: GPL-3.0-or-later
// The by-bridge query over the operations table, and the bridges' table, CSV and JSON.
#include "history/bridges.h"

#include <sqlite3.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "history/csv_cells.h"
#include "history/export.h"
#include "history/store.h"

namespace {

// One pass over the records of each A target: the newest record (the largest id: records are
// inserted as operations start) and the count per address, then for each address its newest
// record that read a version, found backwards through the a_mac index.
constexpr char kBridgesQuery[] = R"sql(
SELECT g.a_mac,
       COALESCE((SELECT CASE WHEN v.version_after <> '' THEN v.version_after
                             ELSE v.version_before END
                 FROM operations v
                 WHERE v.a_mac = g.a_mac AND (v.version_after <> '' OR v.version_before <> '')
                 ORDER BY v.id DESC LIMIT 1), ''),
       o.operation, o.outcome, o.started_at, g.operations
FROM (SELECT a_mac, count(*) AS operations, max(id) AS last_id
      FROM operations WHERE a_mac <> '' GROUP BY a_mac) AS g
JOIN operations AS o ON o.id = g.last_id
ORDER BY g.a_mac
)sql";

// A SQL NULL comes back as a null pointer and becomes an empty string. The length comes from
// sqlite3_column_bytes, read after sqlite3_column_text, so it counts the bytes of the text just
// fetched and keeps any embedded NUL bytes.
std::string ColumnText(sqlite3_stmt* s, int column) {
  const unsigned char* text = sqlite3_column_text(s, column);
  return text ? std::string(reinterpret_cast<const char*>(text),
                            static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
              : std::string();
}

// Takes its argument by value and returns the changed copy: "00:01:40:0A:0B:0C" becomes
// "00-01-40-0A-0B-0C".
std::string DashForm(std::string mac) {
  std::replace(mac.begin(), mac.end(), ':', '-');
  return mac;
}

// Text that fills or overflows the width still gets one trailing space, so columns never run
// together. "A MAC" at width 18 gets 13 spaces; "LAST OPERATION" (14) at width 15 gets one.
std::string Pad(const std::string& text, std::size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

}  // namespace

// Reads every row of kBridgesQuery into a BridgeSummary, in the query's order of stored
// (colon-form) addresses. Any read error discards the rows already read and returns nullopt after
// Fail.
std::optional<std::vector<BridgeSummary>> HistoryStore::FindBridges() {
  sqlite3_stmt* s = nullptr;
  // A failed prepare may leave `s` null; sqlite3_finalize accepts a null statement.
  if (sqlite3_prepare_v2(db_, kBridgesQuery, -1, &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    Fail("cannot read");
    return std::nullopt;
  }
  std::vector<BridgeSummary> bridges;
  int code;
  while ((code = sqlite3_step(s)) == SQLITE_ROW) {
    BridgeSummary bridge;
    bridge.a_mac = DashForm(ColumnText(s, 0));
    bridge.last_version = ColumnText(s, 1);
    bridge.last_operation = ColumnText(s, 2);
    // An outcome text that ParseOutcome does not know is reported as kOpen.
    bridge.last_outcome = ParseOutcome(ColumnText(s, 3)).value_or(Outcome::kOpen);
    bridge.last_at = ColumnText(s, 4);
    bridge.operations = sqlite3_column_int64(s, 5);
    bridges.push_back(std::move(bridge));
  }
  // Finalized before the result code is checked, so the statement is released on both paths.
  sqlite3_finalize(s);
  // Only SQLITE_DONE means the last row was reached; any other code ended the loop early.
  if (code != SQLITE_DONE) {
    Fail("cannot read");
    return std::nullopt;
  }
  return bridges;
}

// Built once. The order matches the fields of BridgesCsv, and the names match the keys
// BridgesJsonArray writes.
const std::vector<std::string>& BridgesColumns() {
  static const std::vector<std::string> columns{"a_mac",        "last_version", "last_operation",
                                                "last_outcome", "last_at",      "operations"};
  return columns;
}

std::string BridgesTable(const std::vector<BridgeSummary>& bridges) {
  // Width 18 holds a 17-character dash address plus a space.
  std::string out = Pad("A MAC", 18) + Pad("LAST VERSION", 28) + Pad("LAST OPERATION", 15) +
                    Pad("OUTCOME", 12) + Pad("WHEN (UTC)", 25) + "OPERATIONS\n";
  for (const BridgeSummary& b : bridges) {
    out += Pad(b.a_mac, 18) + Pad(b.last_version.empty() ? "-" : b.last_version, 28) +
           Pad(b.last_operation, 15) + Pad(std::string(RecordOutcomeName(b.last_outcome)), 12) +
           Pad(b.last_at, 25) + std::to_string(b.operations) + "\n";
  }
  return out;
}

std::string BridgesCsv(const std::vector<BridgeSummary>& bridges) {
  std::string out = CsvHeader(BridgesColumns());
  for (const BridgeSummary& b : bridges) {
    // The outcome name and the count are written without CsvField; the other texts go through it.
    // Lines end in CRLF like the header.
    out += CsvField(b.a_mac) + "," + CsvField(b.last_version) + "," + CsvField(b.last_operation) +
           "," + std::string(RecordOutcomeName(b.last_outcome)) + "," + CsvField(b.last_at) + "," +
           std::to_string(b.operations) + "\r\n";
  }
  return out;
}

std::string BridgesJson(const std::vector<BridgeSummary>& bridges) {
  return ExportJsonText(BridgesJsonArray(bridges));
}

// Kept apart from BridgesJson so CommandJson can place the array inside an envelope before
// printing.
nlohmann::ordered_json BridgesJsonArray(const std::vector<BridgeSummary>& bridges) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const BridgeSummary& b : bridges) {
    nlohmann::ordered_json object;
    object["a_mac"] = b.a_mac;
    // An empty version becomes JSON null rather than "", so "never read" stays distinguishable.
    object["last_version"] = b.last_version.empty() ? nlohmann::ordered_json(nullptr)
                                                    : nlohmann::ordered_json(b.last_version);
    object["last_operation"] = b.last_operation;
    object["last_outcome"] = std::string(RecordOutcomeName(b.last_outcome));
    object["last_at"] = b.last_at;
    object["operations"] = b.operations;
    array.push_back(std::move(object));
  }
  return array;
}
