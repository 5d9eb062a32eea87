// SPDX-License-Identifier: GPL-3.0-or-later
// Six-byte Ethernet address and its two text forms.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct MacAddress {
  std::array<std::uint8_t, 6> bytes{};
  bool operator==(const MacAddress&) const = default;
};

// "00-01-40-0A-0B-0C": every toolchain argument line and the upgrade log.
std::string DashForm(const MacAddress& mac);
// "00:01:40:0A:0B:0C": the selection dialog and the query logs.
std::string ColonForm(const MacAddress& mac);
// Two uppercase hexadecimal digits, as the address fields show a byte.
std::string ByteText(std::uint8_t value);
// An address as a technician types or pastes it, wherever one is read (the address fields, -a,
// -b, --from, history --mac): six two-digit hexadecimal numbers of either case, all separated by
// '-', all by ':', or not at all ("00-01-40-12-34-56", "00:01:40:ab:cd:01", "000140123456", as a
// label prints it). nullopt otherwise.
std::optional<MacAddress> ParseMacText(std::string_view text);
