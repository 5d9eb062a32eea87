// SPDX-License-Identifier: GPL-3.0-or-later
// The capture device list on Windows: wpcap.dll (Npcap, or WinPcap before it) loaded at run time,
// so the program starts and says what is missing when no capture driver is installed. Only the
// two calls and the list's layout are needed, declared here as the library defines them.
// winsock2.h before windows.h.
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "net/ipv4_text.h"
#include "net/sources.h"

namespace {

struct PcapAddress {
  PcapAddress* next;
  sockaddr* addr;
  sockaddr* netmask;
  sockaddr* broadaddr;
  sockaddr* dstaddr;
};

struct PcapInterface {
  PcapInterface* next;
  char* name;
  char* description;
  PcapAddress* addresses;
  unsigned int flags;
};

constexpr std::size_t kErrorBufferSize = 256;  // PCAP_ERRBUF_SIZE

using FindAllDevs = int(__cdecl*)(PcapInterface**, char*);
using FreeAllDevs = void(__cdecl*)(PcapInterface*);

// Npcap keeps its DLLs in System32\Npcap unless installed in WinPcap-compatible mode; WinPcap put
// them into System32. The current directory (the toolchain's home) is never searched.
HMODULE LoadCaptureLibrary() {
  wchar_t system[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    const std::wstring npcap = std::wstring(system, length) + L"\\Npcap\\wpcap.dll";
    if (HMODULE module = ::LoadLibraryExW(npcap.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {
      return module;
    }
  }
  return ::LoadLibraryExW(L"wpcap.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

struct ModuleDeleter {
  void operator()(HMODULE module) const { ::FreeLibrary(module); }
};
using UniqueModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleDeleter>;

template <typename Function>
Function Entry(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

class WpcapDeviceSource final : public DeviceSource {
 public:
  std::optional<std::vector<CaptureDevice>> Devices() override {
    UniqueModule module(LoadCaptureLibrary());
    if (!module) return std::nullopt;
    const auto find_all = Entry<FindAllDevs>(module.get(), "pcap_findalldevs");
    const auto free_all = Entry<FreeAllDevs>(module.get(), "pcap_freealldevs");
    if (find_all == nullptr || free_all == nullptr) return std::nullopt;
    char error[kErrorBufferSize] = {};
    PcapInterface* raw = nullptr;
    if (find_all(&raw, error) != 0) return std::nullopt;
    std::vector<CaptureDevice> devices;
    for (const PcapInterface* device = raw; device != nullptr; device = device->next) {
      CaptureDevice out;
      out.name = device->name != nullptr ? device->name : "";
      if (device->description != nullptr) out.description = device->description;
      // Only the first address record counts, as the table has room for one address.
      out.ipv4 = device->addresses ? Ipv4Text(device->addresses->addr) : std::string();
      devices.push_back(std::move(out));
    }
    free_all(raw);
    return devices;
  }
};

}  // namespace

std::unique_ptr<DeviceSource> MakeCaptureDeviceSource() {
  return std::make_unique<WpcapDeviceSource>();
}
