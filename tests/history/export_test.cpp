// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV and JSON exports read back to the records they were made from; the command line's
// history request.
#include "history/bridges.h"
#include "history/export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include "history/history.h"
#include "history_test_support.h"

using testing::HasSubstr;
using testing::SizeIs;

namespace {

// Awkward on purpose: separators, quotes, line breaks, tabs and backslashes in every kind of
// field; a member still running; empty fields.
std::vector<OperationEntry> AwkwardEntries() {
  // Commas, quotes, tabs, line breaks and backslashes sit in the interface name, member fields and
  // log; version_after and b_mac stay empty.
  OperationEntry download;
  download.id = 7;
  download.started_at = "2026-12-12T12:00:00.000Z";
  download.ended_at = "2026-12-12T12:00:09.250Z";
  download.front_end = "window";
  download.operation = "Download";
  download.interface_name = "eth0, \"the left one\"";
  download.interface_ip = "198.51.100.2";
  download.a_mac = "00:01:40:0A:0B:0C";
  download.outcome = Outcome::kFailed;
  download.version_before = "2.6.0 Nov 02 2005 10:00:00";
  download.hardware = "Coax_4-20_1.0";
  // The first member has a status, a duration and output with real line breaks beside a literal
  // backslash-n; the second has neither status nor duration and empty output, so both optional
  // forms are exported.
  download.members = {
      {"2026-12-12T12:00:01.000Z", "Kernel/program_flash.bat 198.51.100.2\t\"x\"", -105, 8012,
       "Programming 100%\nerror\t-105, \"flash\"\\n\r\n"},
      {"2026-12-12T12:00:09.000Z", "Kernel/read.exe C:\\path", std::nullopt, std::nullopt, ""},
  };
  // The last log line is empty, to check that an empty text survives the round trip.
  download.log = {
      {"2026-12-12T12:00:00.100Z", "Start to upgrade 00-01-40-0A-0B-0C"},
      {"2026-12-12T12:00:09.100Z", "two\nlines, \"quoted\"\r\nand a \\n that is text"},
      {"2026-12-12T12:00:09.200Z", ""},
  };
  // The second record has no end time, members or log, and carries the diagnostic figures instead
  // of versions.
  OperationEntry diagnose;
  diagnose.id = 8;
  diagnose.started_at = "2026-12-12T12:01:00.000Z";
  diagnose.front_end = "command line";
  diagnose.operation = "Diagnose";
  diagnose.a_mac = "00:01:40:0A:0B:0C";
  diagnose.b_mac = "00:01:40:0A:0B:0D";
  diagnose.outcome = Outcome::kInterrupted;
  diagnose.snr = "31.5";
  diagnose.per = "9.999";
  diagnose.pe = "BPSK";
  return {download, diagnose};
}

// RFC 4180: fields separated by commas, records by CRLF, quoted fields may hold anything.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // Parses RFC 4180 text with one flag for being inside quotes. Example: the text "a""b",c
  // followed by CRLF gives one row [a"b, c]. A CR or LF that is not part of a CRLF pair is kept in
  // the field.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one quote character; a single quote closes the
      // quoted part.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::exchange(field, {}));
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      row.push_back(std::exchange(field, {}));
      rows.push_back(std::exchange(row, {}));
      ++i;
    } else {
      field += c;
    }
  }
  // Both checks fail the test if the text ends inside quotes or without a final CRLF, since a
  // pending field or row would otherwise be dropped.
  EXPECT_FALSE(quoted);
  EXPECT_TRUE(field.empty() && row.empty()) << "the last record ends with CRLF";
  return rows;
}

// Undoes the backslash escapes of the members and log columns: backslash followed by n, r or t
// gives that control character, and followed by any other character gives that character, so two
// backslashes give one. A lone backslash at the end is kept.
std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
  }
  return out;
}

// Empty text gives no parts, so an empty members or log column means no entries; otherwise n
// separators give n+1 parts, e.g. "a\n\nb" gives a, empty, b.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::string part;
  for (char c : text) {
    if (c == separator) {
      parts.push_back(std::exchange(part, {}));
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

// Cells are looked up by header name, so the comparison does not depend on column order. Each line
// of the members column holds five tab-separated escaped fields: started_at, exit_status,
// duration_ms, command_line, output.
OperationEntry EntryFromCsv(const std::vector<std::string>& header,
                            const std::vector<std::string>& row) {
  EXPECT_EQ(row.size(), header.size());
  std::map<std::string, std::string> f;
  for (std::size_t i = 0; i < header.size() && i < row.size(); ++i) f[header[i]] = row[i];
  OperationEntry e;
  e.id = std::stoll(f["id"]);
  e.started_at = f["started_at"];
  e.ended_at = f["ended_at"];
  e.front_end = f["front_end"];
  e.operation = f["operation"];
  e.interface_name = f["interface_name"];
  e.interface_ip = f["interface_ip"];
  e.a_mac = f["a_mac"];
  e.b_mac = f["b_mac"];
  // An unknown outcome word becomes kOpen, so the record comparison fails for every record not
  // stored as open.
  e.outcome = ParseOutcome(f["outcome"]).value_or(Outcome::kOpen);
  e.version_before = f["version_before"];
  e.version_after = f["version_after"];
  e.hardware = f["hardware"];
  e.snr = f["snr"];
  e.per = f["per"];
  e.pe = f["pe"];
  for (const std::string& line : Split(f["members"], '\n')) {
    const auto parts = Split(line, '\t');
    EXPECT_THAT(parts, SizeIs(5)) << line;
    if (parts.size() != 5) continue;
    // MemberRun takes command_line second, while the CSV puts it fourth; an empty status or
    // duration stays nullopt.
    MemberRun run{Unescape(parts[0]), Unescape(parts[3]), std::nullopt, std::nullopt,
                  Unescape(parts[4])};
    if (!parts[1].empty()) run.exit_status = std::stoi(parts[1]);
    if (!parts[2].empty()) run.duration_ms = std::stoll(parts[2]);
    e.members.push_back(run);
  }
  // Each log line is split at its first tab into time and text; the text may hold only escaped
  // tabs.
  for (const std::string& line : Split(f["log"], '\n')) {
    const auto tab = line.find('\t');
    EXPECT_NE(tab, std::string::npos) << line;
    e.log.push_back({Unescape(line.substr(0, tab)), Unescape(line.substr(tab + 1))});
  }
  return e;
}

// Every key is read with at(), which throws on a missing key, so a field missing from the JSON
// fails the test. The fourteen string fields are copied through a table of names and member
// pointers.
OperationEntry EntryFromJson(const nlohmann::json& o) {
  OperationEntry e;
  e.id = o.at("id").get<std::int64_t>();
  for (auto [name, field] : std::initializer_list<std::pair<const char*, std::string*>>{
           {"started_at", &e.started_at},
           {"ended_at", &e.ended_at},
           {"front_end", &e.front_end},
           {"operation", &e.operation},
           {"interface_name", &e.interface_name},
           {"interface_ip", &e.interface_ip},
           {"a_mac", &e.a_mac},
           {"b_mac", &e.b_mac},
           {"version_before", &e.version_before},
           {"version_after", &e.version_after},
           {"hardware", &e.hardware},
           {"snr", &e.snr},
           {"per", &e.per},
           {"pe", &e.pe}}) {
    *field = o.at(name).get<std::string>();
  }
  e.outcome = ParseOutcome(o.at("outcome").get<std::string>()).value_or(Outcome::kOpen);
  for (const auto& m : o.at("members")) {
    MemberRun run{m.at("started_at"), m.at("command_line"), std::nullopt, std::nullopt,
                  m.at("output")};
    if (!m.at("exit_status").is_null()) run.exit_status = m.at("exit_status").get<int>();
    if (!m.at("duration_ms").is_null()) run.duration_ms = m.at("duration_ms").get<std::int64_t>();
    e.members.push_back(run);
  }
  // Each log entry is an object with "at" and "text".
  for (const auto& l : o.at("log")) e.log.push_back({l.at("at"), l.at("text")});
  return e;
}

// Three rows: the header, which must match HistoryCsvColumns exactly, then one row per record,
// each read back to a record equal to the original.
TEST(ExportTest, CsvReadsBackToTheSameRecords) {
  const auto entries = AwkwardEntries();
  const auto rows = ParseCsv(HistoryCsv(entries));
  ASSERT_THAT(rows, SizeIs(3));
  EXPECT_EQ(rows[0], HistoryCsvColumns());
  EXPECT_EQ(EntryFromCsv(rows[0], rows[1]), entries[0]);
  EXPECT_EQ(EntryFromCsv(rows[0], rows[2]), entries[1]);
}

// A cell a spreadsheet would run as a formula gets a leading apostrophe; JSON keeps the text.
TEST(ExportTest, FormulaLikeCellsStayTextInCsvAndExactInJson) {
  // Each text begins with one of =, +, -, @, tab or CR.
  const std::string kTexts[] = {"=cmd|' /C calc'!A0", "+1+1", "-2+3", "@SUM(A1:A9)", "\tx", "\rx"};
  for (const std::string& text : kTexts) {
    SCOPED_TRACE(text);
    OperationEntry entry = AwkwardEntries()[1];
    entry.version_after = text;
    const auto rows = ParseCsv(HistoryCsv({entry}));
    ASSERT_THAT(rows, SizeIs(2));
    const auto column = std::find(rows[0].begin(), rows[0].end(), "version_after") - rows[0].begin();
    // The CSV cell gains only a leading apostrophe, while the JSON value stays exactly the text.
    EXPECT_EQ(rows[1][column], "'" + text);
    EXPECT_EQ(nlohmann::json::parse(HistoryJson({entry}))[0]["version_after"], text);
  }
  // Only the first character matters: the same characters later in a cell get no apostrophe.
  OperationEntry inner = AwkwardEntries()[1];
  inner.version_after = "2.7.3 -=+@";
  const auto rows = ParseCsv(HistoryCsv({inner}));
  const auto column = std::find(rows[0].begin(), rows[0].end(), "version_after") - rows[0].begin();
  EXPECT_EQ(rows[1][column], "2.7.3 -=+@");
  // The bridges' CSV writes the same cells.
  BridgeSummary bridge;
  bridge.a_mac = "00-01-40-12-34-56";
  bridge.last_version = kTexts[0];
  const auto bridge_rows = ParseCsv(BridgesCsv({bridge}));
  ASSERT_THAT(bridge_rows, SizeIs(2));
  // Column 1 is last_version, second in the bridges' header.
  EXPECT_EQ(bridge_rows[1][1], "'" + kTexts[0]);
}

TEST(ExportTest, JsonReadsBackToTheSameRecords) {
  const auto entries = AwkwardEntries();
  const auto parsed = nlohmann::json::parse(HistoryJson(entries));
  ASSERT_TRUE(parsed.is_array());
  ASSERT_THAT(parsed, SizeIs(2));
  EXPECT_EQ(EntryFromJson(parsed[0]), entries[0]);
  EXPECT_EQ(EntryFromJson(parsed[1]), entries[1]);
  // An empty list still gives a JSON array, followed by a line end.
  EXPECT_TRUE(HistoryJson({}) == "[]\n");
}

// A byte from a device that is not UTF-8 must not make the export throw or fail to parse.
TEST(ExportTest, JsonReplacesBytesThatAreNotUtf8) {
  auto entries = AwkwardEntries();
  // A lone byte above 0x7F is not valid UTF-8; the test expects it replaced by the three bytes of
  // the Unicode replacement character.
  entries[0].hardware = "Coax\xB5_4-20";
  std::string json;
  ASSERT_NO_THROW(json = HistoryJson(entries));
  const auto parsed = nlohmann::json::parse(json);
  EXPECT_EQ(parsed[0]["hardware"], "Coax\xEF\xBF\xBD_4-20");
}

// Records two operations through the History API: a succeeded Download of A target a with one log
// line and a version after it, and a Diagnose of A target b with a as its B target, marked failed
// without Finish.
class HistoryCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    options_.path = state_.path() + "/vor-upgrade/history.sqlite3";
    History history(options_);
    const MacAddress a{{0x00, 0x01, 0x40, 0x0A, 0x0B, 0x0C}};
    const MacAddress b{{0x00, 0x01, 0x40, 0x0A, 0x0B, 0x0D}};
    OperationRecord download =
        history.Begin({FrontEnd::kWindow, "Download", "lo", "127.0.0.1", a, std::nullopt});
    download.AddLogLine("Ok.");
    download.SetVersionAfter("2.7.3 Dec 21 2006 00:25:10");
    download.Finish(Outcome::kSucceeded);
    OperationRecord diagnose =
        history.Begin({FrontEnd::kCommandLine, "Diagnose", "lo", "127.0.0.1", b, a});
    diagnose.NoteFailed();
  }

  // Both streams are cleared on each call, so each command's output and errors are checked alone.
  int Run(const HistoryCommand& command) {
    out_.str({});
    err_.str({});
    return RunHistoryCommand(options_, command, out_, err_);
  }

  TempFolder state_;
  HistoryOptions options_;
  std::ostringstream out_, err_;
};

TEST_F(HistoryCommandTest, JsonOfAFilteredHistory) {
  // The command's fields are a MAC, a date, an outcome and a format; a lowercase colon MAC is
  // accepted, and the succeeded filter leaves only the Download.
  ASSERT_EQ(Run({"00:01:40:0a:0b:0c", "", "succeeded", HistoryFormat::kJson}), 0) << err_.str();
  const auto parsed = nlohmann::json::parse(out_.str());
  ASSERT_THAT(parsed, SizeIs(1));
  EXPECT_EQ(parsed[0]["operation"], "Download");
  EXPECT_EQ(parsed[0]["log"][0]["text"], "Ok.");

  ASSERT_EQ(Run({"00:01:40:0A:0B:0C", "", "", HistoryFormat::kCsv}), 0);
  // Without the outcome filter, MAC a matches the Download as A target and the Diagnose as B
  // target: header plus two records.
  EXPECT_THAT(ParseCsv(out_.str()), SizeIs(3));
  EXPECT_EQ(err_.str(), "");
}

TEST_F(HistoryCommandTest, TableShowsOneLinePerRecord) {
  ASSERT_EQ(Run({}), 0) << err_.str();
  const std::string table = out_.str();
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 3) << table;
  EXPECT_THAT(table, HasSubstr("succeeded   Download     00-01-40-0A-0B-0C"));
  // The Diagnose line shows its A target first, then its B target.
  EXPECT_THAT(table, HasSubstr("failed      Diagnose     00-01-40-0A-0B-0D 00-01-40-0A-0B-0C"));
}

TEST_F(HistoryCommandTest, BadFilterWordIsRefusedBeforeReading) {
  // A bad filter gives exit status 2 with nothing written to out; a short MAC is refused with the
  // expected form shown.
  EXPECT_EQ(Run({"", "last week", "", HistoryFormat::kJson}), 2);
  EXPECT_EQ(out_.str(), "");
  EXPECT_THAT(err_.str(), testing::StartsWith("history: not a date: \"last week\""));
  EXPECT_EQ(Run({"00-01-40", "", "", HistoryFormat::kTable}), 2);
  EXPECT_THAT(err_.str(), HasSubstr("(expected 00-01-40-0A-0B-0C)"));
}

TEST_F(HistoryCommandTest, ReadsEvenWhenRecordingIsOff) {
  options_.enabled = false;
  // Recording off still reads both records that SetUp wrote.
  ASSERT_EQ(Run({"", "", "", HistoryFormat::kJson}), 0);
  EXPECT_THAT(nlohmann::json::parse(out_.str()), SizeIs(2));
}

}  // namespace
