// SPDX-License-Identifier: GPL-3.0-or-later
// The demo: a simulated toolchain (vor_sim behind the member names, a bench, the parameter file)
// laid out in a folder of the user's own and kept between runs, for both front ends' --demo.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Where the simulator and its benches are: vor_sim, benches/NAME.txt and prm_VOR512.inf in one
// folder (installed: /usr/lib/vor-upgrade; in a build folder: the sim folder of the build).
struct DemoSources {
  std::string folder;
  std::string Simulator() const { return folder + "/vor_sim"; }
  std::string Bench(const std::string& name) const { return folder + "/benches/" + name + ".txt"; }
  std::string ParameterFile() const { return folder + "/prm_VOR512.inf"; }
};

// The folders searched for the simulator, given the running program's path: the installed one
// (BINDIR/../lib/vor-upgrade) first, then the build folder's (the program's folder's
// ../../sim).
std::vector<std::string> DemoSourceCandidates(const std::string& program_path);
// The first candidate that holds an executable vor_sim, or the reason none does.
std::optional<DemoSources> FindDemoSources(const std::vector<std::string>& candidates,
                                           std::string& error);

using EnvironmentLookup = std::function<std::optional<std::string>(const char*)>;
// $XDG_DATA_HOME/vor-upgrade/demo; XDG_DATA_HOME unset, empty or relative means ~/.local/share.
// Empty when neither it nor HOME gives an absolute folder.
std::string DemoFolder(const EnvironmentLookup& env);

// Lays out DEST/Kernel (vor_sim copied in, the eight members as relative links to it, the bench
// sim_bench.txt) and DEST/Tool/prm_VOR512.inf. An existing bench is kept, so hand edits survive;
// the simulator and the parameter file are renewed. The error text, or nothing on success.
std::optional<std::string> LayOutDemo(const DemoSources& sources, const std::string& dest);

// All of the above for this process: finds the simulator beside the running program, lays the
// demo out in DemoFolder and returns that folder; the reason on failure.
struct DemoHome {
  std::string folder;
  std::string error;  // set when the demo cannot be laid out
};
DemoHome PrepareDemo(const std::string& program_path, const EnvironmentLookup& env);

// The running program's own path (empty when the system does not say).
std::string RunningProgramPath();

// The log line a demo run starts with.
inline constexpr char kDemoLogLine[] =
    "demo: the bridges are simulated (vor_sim answers on interface lo); no real bridge is touched";
