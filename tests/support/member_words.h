// SPDX-License-Identifier: GPL-3.0-or-later
// The members each action runs and the argument words each receives, one table for both front
// ends: the window's tests and the command line's compare what the fixture members recorded
// against it.
#pragma once

#include <string>
#include <vector>

class TempHome;

// The actions a technician starts: the Upgrade tab's query, Get Version and Download, the
// Diagnostic tab's query and Diagnose.
enum class MemberAction { kUpgradeQuery, kGetVersion, kDownload, kDiagQuery, kDiagnose };

// What the technician gave: the interface's address, the A and B targets in dash form, the PE
// text; and the home folder the members run under.
struct MemberInputs {
  std::string home;
  std::string ip;
  std::string a_target = "00-01-40-12-34-56";
  std::string b_target = "00-01-40-AB-CD-02";
  std::string pe = "255";
};

// The lines TempHome's members write into calls.log ("member|working directory|word|word..."),
// in run order, for `action` succeeding throughout.
std::vector<std::string> ExpectedCalls(MemberAction action, const MemberInputs& inputs);

// Writes members into `home` under which every action succeeds for `inputs`' targets: the A target
// answers the queries with the kit's configuration and build, and sees the one B target.
void WriteAnsweringMembers(const TempHome& home, const MemberInputs& inputs);
