// SPDX-License-Identifier: GPL-3.0-or-later
// Text forms of a MacAddress.
#include "common/mac_address.h"

#include "common/text_scan.h"

namespace {

// Each byte becomes two uppercase digits, with the separator between bytes only, never at the
// ends.
std::string Join(const MacAddress& mac, char separator) {
  std::string out;
  for (std::size_t i = 0; i < mac.bytes.size(); ++i) {
    if (i != 0) out += separator;
    out += ByteText(mac.bytes[i]);
  }
  return out;
}

}  // namespace

std::string ByteText(std::uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // High nibble first: 0xAB gives "AB", and 0x0C gives "0C".
  return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

std::optional<MacAddress> ParseMacText(std::string_view text) {
  // Two digits a byte, with one separator between bytes or none at all.
  std::size_t stride = 2;
  char separator = 0;
  // Length alone selects the form: 17 characters means separated, with the separator taken from
  // the third character; 12 means unseparated; any other length fails.
  if (text.size() == 17) {
    stride = 3;
    separator = text[2];
    if (separator != '-' && separator != ':') return std::nullopt;
  } else if (text.size() != 12) {
    return std::nullopt;
  }
  MacAddress mac;
  for (std::size_t i = 0; i < mac.bytes.size(); ++i) {
    const std::size_t at = i * stride;
    // Each byte after the first must follow that same separator, so "00-01:40-..." fails at byte
    // 2.
    if (separator != 0 && i > 0 && text[at - 1] != separator) return std::nullopt;
    const int high = HexDigitValue(text[at]);
    const int low = HexDigitValue(text[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // "4A" gives 4 * 16 + 10 = 74.
    mac.bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return mac;
}

std::string DashForm(const MacAddress& mac) { return Join(mac, '-'); }

std::string ColonForm(const MacAddress& mac) { return Join(mac, ':'); }
