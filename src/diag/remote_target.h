// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the B target (remote): the stations the A target sees on the line, less itself, with
// the chooser when more than one answers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/desk.h"
#include "common/mac_address.h"
#include "common/main_state.h"
#include "toolchain/run_tool.h"

// Where a search for the B target stopped.
enum class DiscoveryStep {
  kDone,
  kQuery,     // the A target's address could not be read
  kFolder,    // the Kernel folder could not be entered
  kStations,  // get_stations.tmp could not be read
};

// What a search for the B target learned.
struct DiscoveryOutcome {
  DiscoveryStep failed = DiscoveryStep::kDone;
  MemberOutcome member;  // the run of the step that failed (query_address.bat, get_stations.bat)
  MacAddress local;      // the A target, once read
  // The B targets offered, in list order (the A target left out); the only one or the one chosen
  // among several, when any.
  std::vector<MacAddress> stations;
  std::optional<MacAddress> remote;

  explicit operator bool() const { return failed == DiscoveryStep::kDone; }
  bool ToolchainMissing() const { return member.Missing(); }
};

// The stations of get_stations.tmp in file order, up to the first entry without six numbers,
// each number giving its low eight bits.
std::vector<MacAddress> ParseStationList(const std::string& content);

// Queries the A target's address into `local`, lists the stations it sees and sets `remote`:
// the only one directly, one of several through desk.ChooseRemoteTarget, zeros (with a box) when
// there is none. Fails when the A target's query failed, the Kernel folder could not be entered or
// the list could not be read.
DiscoveryOutcome FindRemoteTarget(MainState& state, Desk& desk, MacAddress& local,
                                  MacAddress& remote);

// The query on the Diagnostic tab after its fields were read: FindRemoteTarget on LocalMac and
// RemoteMac, and "Can't query MAC address." when it fails.
DiscoveryOutcome QueryDiagMacs(MainState& state, Desk& desk);
