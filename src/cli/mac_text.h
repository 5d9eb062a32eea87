// SPDX-License-Identifier: GPL-3.0-or-later
// A batch file of target addresses.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/mac_address.h"

// The addresses of a batch file: one per line; blank lines and lines starting with '#' (after
// blanks) are skipped, blanks around an address are ignored. On failure nullopt and `error` says
// what is wrong (the file, or the line number and its text).
std::optional<std::vector<MacAddress>> ReadTargetFile(const std::string& path, std::string& error);
