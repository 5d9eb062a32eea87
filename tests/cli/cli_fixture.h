// SPDX-License-Identifier: GPL-3.0-or-later
// A temporary home with the simulated toolchain for the command-line tests, and the checks that
// interface lo is ready for them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "support/temp_home.h"

inline constexpr char kATarget[] = "00-01-40-12-34-56";
inline constexpr char kKitBuild[] = "2.7.3 Dec 21 2006 00:25:10";
inline constexpr char kOldFirmware[] = "2.7.2 Nov 02 2006 10:11:12";

class CliTest : public testing::Test {
 protected:
  // Points XDG_STATE_HOME at a fresh folder of the test's own, so no run records into the real
  // history; skips the test unless interface lo answers with 127.0.0.1 (the simulated bridges'
  // address).
  void SetUp() override;
  void TearDown() override;

  // A fresh home with the simulated toolchain and bench `bench` (a name of sim/benches), its
  // flash shortened to 50 ms; `extra` is appended to the bench.
  void LayOut(const std::string& bench, const std::string& extra = "");
  // vor-upgrade-cli --home HOME args...
  ProgramRun Cli(const std::vector<std::string>& args, const RunControl& control = {});
  // The members the simulated toolchain ran, in order (empty when none ran).
  std::vector<std::string> Journal() const;

  std::unique_ptr<TempHome> home;
  // The test's XDG_STATE_HOME.
  std::string state_home;
};
