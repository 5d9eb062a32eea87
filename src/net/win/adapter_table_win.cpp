// SPDX-License-Identifier: GPL-3.0-or-later
// The adapter table on Windows: GetAdaptersAddresses, which unlike GetAdaptersInfo also lists the
// loopback adapter. Each record gives the adapter's name (its GUID, the part of a capture device's
// "\Device\NPF_{GUID}" name that it is matched by), its DHCP flag and its first IPv4 address.
// winsock2.h before windows.h, iphlpapi.h after both.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
// clang-format on

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "net/ipv4_text.h"
#include "net/sources.h"

namespace {

// The table can grow between the size query and the read; a few rounds settle it.
constexpr int kAttempts = 4;
constexpr ULONG kInitialSize = 16 * 1024;

std::string FirstIpv4(const IP_ADAPTER_UNICAST_ADDRESS* address) {
  for (; address != nullptr; address = address->Next) {
    std::string text = Ipv4Text(address->Address.lpSockaddr);
    if (!text.empty()) return text;
  }
  return "0.0.0.0";
}

class WindowsAdapterSource final : public AdapterSource {
 public:
  std::optional<std::vector<AdapterRecord>> Adapters() override {
    constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                             GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_FRIENDLY_NAME;
    ULONG size = kInitialSize;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < kAttempts && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
      buffer.assign(size, 0);
      result = ::GetAdaptersAddresses(
          AF_INET, kFlags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    std::vector<AdapterRecord> records;
    // No adapter with an IPv4 protocol at all is an empty table, not a failure.
    if (result == ERROR_NO_DATA) return records;
    if (result != NO_ERROR) return std::nullopt;
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
         adapter != nullptr; adapter = adapter->Next) {
      AdapterRecord record;
      record.name = adapter->AdapterName != nullptr ? adapter->AdapterName : "";
      record.dhcp = (adapter->Flags & IP_ADAPTER_DHCP_ENABLED) != 0;
      record.ip = FirstIpv4(adapter->FirstUnicastAddress);
      records.push_back(std::move(record));
    }
    return records;
  }
};

}  // namespace

std::unique_ptr<AdapterSource> MakeSystemAdapterSource(std::unique_ptr<DhcpHint>) {
  return std::make_unique<WindowsAdapterSource>();
}
