// SPDX-License-Identifier: GPL-3.0-or-later
// CSV cells and header lines.
#include "history/csv_cells.h"

#include <string_view>

std::string CsvField(const std::string& raw) {
  // A spreadsheet runs a cell that begins with one of these as a formula (a version text of
  // "=cmd|' /C calc'!A0" would start a program): a leading apostrophe keeps it text.
  const bool formula_like =
      !raw.empty() && std::string_view("=+-@\t\r").find(raw.front()) != std::string_view::npos;
  const std::string text = formula_like ? "'" + raw : raw;
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string CsvHeader(const std::vector<std::string>& columns) {
  std::string line;
  for (std::size_t i = 0; i < columns.size(); ++i) line += (i ? "," : "") + columns[i];
  return line + "\r\n";
}
