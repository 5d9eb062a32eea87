// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV forms' cells, shared by the records' and the bridges' exports: text that a spreadsheet
// would run as a formula stays text, and quoting follows RFC 4180.
#pragma once

#include <string>
#include <vector>

// One cell: a leading apostrophe before = + - @ tab or carriage return, then quoted when it holds
// a comma, a quote or a line break.
std::string CsvField(const std::string& raw);
// The header line of `columns`, ended by CRLF.
std::string CsvHeader(const std::vector<std::string>& columns);
