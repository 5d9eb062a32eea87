// Target addresses as a technician types them: on the command line and in a batch file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/mac_address.h"

// Six two-digit hexadecimal numbers, either case, all separated by '-' or all by ':'
// ("00-01-40-12-34-56", "00:01:40:ab:cd:01"). nullopt for anything else.
std::optional<MacAddress> ParseMacText(std::string_view text);

// The addresses of a batch file: one per line; blank lines and lines starting with '#' (after
// blanks) are skipped, blanks around an address are ignored. On failure nullopt and `error` says
// what is wrong (the file, or the line number and its text).
std::optional<std::vector<MacAddress>> ReadTargetFile(const std::string& path, std::string& error);
