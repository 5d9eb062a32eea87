// SPDX-License-Identifier: GPL-3.0-or-later
// The capture device list from libpcap (kept apart so a Windows build can bring its own).
#include <netinet/in.h>
#include <pcap/pcap.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "net/ipv4_text.h"
#include "net/sources.h"

namespace {

struct DeviceListDeleter {
  void operator()(pcap_if_t* list) const { pcap_freealldevs(list); }
};

class PcapDeviceSource final : public DeviceSource {
 public:
  std::optional<std::vector<CaptureDevice>> Devices() override {
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t* raw = nullptr;
    if (pcap_findalldevs(&raw, error) != 0) return std::nullopt;
    std::unique_ptr<pcap_if_t, DeviceListDeleter> list(raw);
    std::vector<CaptureDevice> devices;
    for (const pcap_if_t* device = list.get(); device != nullptr; device = device->next) {
      CaptureDevice out;
      out.name = device->name != nullptr ? device->name : "";
      if (device->description != nullptr) out.description = device->description;
      // Only the first address record counts, as the table has room for one address.
      out.ipv4 = device->addresses ? Ipv4Text(device->addresses->addr) : std::string();
      devices.push_back(std::move(out));
    }
    return devices;
  }
};

}  // namespace

std::unique_ptr<DeviceSource> MakeCaptureDeviceSource() {
  return std::make_unique<PcapDeviceSource>();
}
