// SPDX-License-Identifier: GPL-3.0-or-later
// Remote target discovery through get_stations.bat.
#include "diag/remote_target.h"

#include <array>
#include <cstdint>
#include <optional>

#include "common/log.h"
#include "common/text_scan.h"
#include "bridge/mac_query.h"
#include "toolchain/kernel_folder.h"

namespace {

constexpr char kCaption[] = "Error";
constexpr char kStationsFile[] = "get_stations.tmp";
constexpr char kQueryFailed[] = "Can't query MAC address.";

}  // namespace

std::vector<MacAddress> ParseStationList(const std::string& content) {
  std::vector<MacAddress> stations;
  TextScanner in(content);
  std::array<std::uint32_t, 6> values{};
  while (ScanColonList(in, values) == 6) {
    MacAddress station;
    for (std::size_t i = 0; i < values.size(); ++i) {
      station.bytes[i] = static_cast<std::uint8_t>(values[i] & 0xFF);
    }
    stations.push_back(station);
  }
  return stations;
}

DiscoveryOutcome FindRemoteTarget(MainState& state, Desk& desk, MacAddress& local,
                                  MacAddress& remote) {
  DiscoveryOutcome outcome;
  if (const MacQueryOutcome query = QueryTargetMac(state, desk, local, Log{}); !query) {
    desk.ShowError(kQueryFailed, kCaption);
    outcome.failed = DiscoveryStep::kQuery;
    outcome.member = query.member;
    return outcome;
  }
  outcome.local = local;

  KernelFolder kernel(state.HomeDir, {kStationsFile});
  if (!kernel.Enter()) {
    outcome.failed = DiscoveryStep::kFolder;
    return outcome;
  }
  const MemberOutcome listing =
      kernel.Run(desk, "get_stations.bat", " " + state.InterfaceIp + " " + DashForm(local));
  kernel.Leave();
  const std::optional<std::string> content = kernel.Read(kStationsFile);
  if (!content) {
    outcome.failed = DiscoveryStep::kStations;
    outcome.member = listing;
    return outcome;
  }

  // The A target may list itself; it is never a B target. A station listed twice is offered twice.
  std::vector<std::string> items;
  for (const MacAddress& station : ParseStationList(*content)) {
    if (station == local) continue;
    remote = station;
    outcome.stations.push_back(station);
    items.push_back(ColonForm(station));
  }

  if (items.empty()) {
    desk.ShowError("Can't find B Target (Remote Target)", kCaption);
    remote = MacAddress{};
    return outcome;
  }
  if (items.size() == 1) {
    outcome.remote = remote;
    return outcome;
  }
  // Without a choice the last listed station stays in `remote`, but none was chosen. The A target
  // is never offered, so it tells whether the chooser wrote an address.
  MacAddress choice = local;
  desk.ChooseRemoteTarget(items, choice);
  if (choice != local) {
    remote = choice;
    outcome.remote = choice;
  }
  return outcome;
}

DiscoveryOutcome QueryDiagMacs(MainState& state, Desk& desk) {
  DiscoveryOutcome outcome = FindRemoteTarget(state, desk, state.LocalMac, state.RemoteMac);
  if (!outcome) desk.ShowError(kQueryFailed, kCaption);
  return outcome;
}
