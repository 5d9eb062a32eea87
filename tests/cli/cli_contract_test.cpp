// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's contract, case by case against the real executable and the simulated
// bridges: exit status, the key lines on each stream in their order, and which members ran.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "cli_fixture.h"
#include "support/param_name.h"

namespace {

using testing::Contains;
using testing::Not;

// Cases are written positionally in Cases(), so the field order is part of every case; fields with
// defaults may be left off from the end.
struct ContractCase {
  const char* name;
  const char* bench;  // nullptr: a home without Kernel
  std::string extra;  // bench lines added at the end
  std::vector<std::string> args;
  int status;
  std::vector<std::string> out = {};  // in this order on standard output
  std::vector<std::string> err = {};  // in this order on standard error
  std::vector<std::string> ran = {};  // members that must have run
  std::vector<std::string> not_ran = {};
  bool nothing_ran = false;  // refused before any member: one line on standard error
  std::function<void(TempHome&)> prepare = nullptr;
  std::vector<std::string> err_absent = {};  // must not be on standard error
};

// Where `wanted` appear in `text` in order; the first one missing, or empty.
std::string MissingInOrder(const std::string& text, const std::vector<std::string>& wanted) {
  std::size_t at = 0;
  for (const std::string& line : wanted) {
    const std::size_t found = text.find(line, at);
    if (found == std::string::npos) return line;
    at = found + line.size();
  }
  return {};
}

const std::string kB1 = "00-01-40-AB-CD-01";
// The warning as printed on standard error; the cases append the answer that was taken, " no"
// without a terminal or " yes (-y)" with -y.
const std::string kQuestion =
    "Warning: hardware configuration doesn't match: Download the new firmware with hardware "
    "configuration = Coax_4-20_1.0 into the target which hardware configuration =Phone_4-20_1.0 ?";

std::vector<ContractCase> Cases() {
  const std::string a = kATarget;
  // Each case gives, in order: name, bench, extra bench lines, arguments, status, then the lines
  // on standard output and on standard error, the members that ran and that did not, nothing_ran,
  // prepare and err_absent. A fault line in extra names a member of the bench that then fails.
  return {
      {"interfaces",
       "demo",
       "",
       {"interfaces"},
       0,
       {"lo", "127.0.0.1", "no", "yes"},
       {},
       {},
       {},
       true},
      {"query_mac",
       "demo",
       "",
       {"query-mac", "-i", "lo"},
       0,
       {a},
       {"query target's MAC address :", "00:01:40:12:34:56", "Ok."},
       {"query_address.bat"}},
      {"query_mac_fails",
       "demo",
       "fault query_address.bat unreachable",
       {"query-mac", "-i", "lo"},
       1,
       {},
       {"Err: Can't query target's MAC address.", "Error: Can't query MAC address."}},
      {"version",
       "demo",
       "",
       {"version", "-i", "lo", "-a", a},
       0,
       {kOldFirmware, "0x21", "hw=Coax 4-20 #1.0"},
       {"get target's version :", "get target's info :",
        std::string("Success: Current Version is ") + kOldFirmware},
       {"version.bat", "get_device_type.bat", "get_devinf.bat"},
       {"read.exe"}},
      {"version_of_a_silent_target",
       "demo",
       "",
       {"version", "-i", "lo", "-a", "00-01-40-99-99-99"},
       1,
       {},
       {"Err: Can't get target's version.", "Error: Can't get target's version"}},
      {"upgrade_with_yes",
       "demo",
       "",
       {"upgrade", "-i", "lo", "-a", a, "-y"},
       0,
       {"Target", a, "upgraded", kOldFirmware, kKitBuild, "1 target: 1 upgraded"},
       {"Start to upgrade " + a, "start to upgrade :",
        std::string("Success: Upgrade complete. Current Version is ") + kKitBuild},
       {"get_devinf.bat", "read.exe", "program_flash.bat"}},
      {"upgrade_verbose_copies_member_output",
       "demo",
       "",
       {"-v", "upgrade", "-i", "lo", "-a", a},
       0,
       {"upgraded"},
       {"program_flash.bat", "programming", "Success: Upgrade complete."}},
      {"quiet_keeps_boxes_only",
       "demo",
       "",
       {"-q", "version", "-i", "lo", "-a", a},
       0,
       {},
       {"Success: Current Version is"},
       {"version.bat"},
       {},
       false,
       nullptr,
       {"get target's version :", "Ok."}},
      {"mismatch_declined_without_terminal",
       "hw-mismatch",
       "",
       {"upgrade", "-i", "lo", "-a", a},
       3,
       {"declined"},
       {kQuestion + " no", "Error: HW doesn't match, upgrade failed."},
       {},
       {"program_flash.bat", "read.exe"}},
      {"mismatch_accepted_with_yes",
       "hw-mismatch",
       "",
       {"upgrade", "-i", "lo", "-a", a, "-y"},
       1,
       {"failed"},
       {kQuestion + " yes (-y)", "Err: invalid input of program_flash.bat.", "Err: upgrade fail.",
        "Fail: Upgrade Fail"},
       {"program_flash.bat"}},
      {"flash_fails",
       "flash-fail",
       "",
       {"upgrade", "-i", "lo", "-a", a},
       1,
       {"failed"},
       {"Err: flash programming failed.", "Fail: Upgrade Fail"},
       {"program_flash.bat"}},
      {"stations",
       "demo",
       "",
       {"stations", "-i", "lo"},
       0,
       {"A target  " + a, "B target  " + kB1, "B target  00-01-40-AB-CD-02"},
       {},
       {"query_address.bat", "get_stations.bat"}},
      {"stations_none",
       "demo",
       "fault get_stations.bat malformed",
       {"stations", "-i", "lo"},
       1,
       {"A target  " + a},
       {"Error: Can't find B Target (Remote Target)"}},
      {"diagnose_given_targets",
       "demo",
       "",
       {"diagnose", "-i", "lo", "-a", a, "-b", kB1},
       0,
       {"SNR  31.2\n", "PER  0.01\n", "PE   16Mbaud/4bits/mask1"},
       {"connect to A target(local):", "run the cert.exe:", "get SNR ,PER and PE:"},
       {"read.exe", "per_test.bat"},
       {"query_address.bat"}},
      {"diagnose_finds_the_only_b_target",
       "batch",
       "",
       {"diagnose", "-i", "lo"},
       0,
       {"SNR  31.2\n"},
       {},
       {"query_address.bat", "get_stations.bat", "per_test.bat"}},
      {"diagnose_several_b_targets_without_terminal",
       "demo",
       "",
       {"diagnose", "-i", "lo"},
       2,
       {},
       {"several B targets answer", "00-01-40-AB-CD-01", "00-01-40-AB-CD-02"},
       {"get_stations.bat"},
       {"per_test.bat", "read.exe"}},
      {"diagnose_fails",
       "demo",
       "fault per_test.bat unreachable",
       {"diagnose", "-i", "lo", "-a", a, "-b", kB1},
       1,
       {},
       {"Err: can't open Kernel\\snr.tmp", "Error: Err: Diagnose fail."}},
      {"malformed_mac",
       "demo",
       "",
       {"version", "-i", "lo", "-a", "00-01-40-12-34"},
       2,
       {},
       {"is not a MAC address"},
       {},
       {},
       true},
      {"malformed_b_target",
       "demo",
       "",
       {"diagnose", "-i", "lo", "-b", "00:01:40:ab:cd:0g"},
       2,
       {},
       {"is not a MAC address"},
       {},
       {},
       true},
      {"unknown_interface",
       "demo",
       "",
       {"version", "-i", "nosuch0", "-a", a},
       2,
       {},
       {"no interface 'nosuch0'"},
       {},
       {},
       true},
      {"unreadable_target_file",
       "demo",
       "",
       {"upgrade", "-i", "lo", "--from", "/nonexistent/t"},
       2,
       {},
       {"cannot read the target file /nonexistent/t"},
       {},
       {},
       true},
      {"target_file_with_a_bad_line",
       "demo",
       "",
       {"upgrade", "-i", "lo", "--from", "targets.txt"},
       2,
       {},
       {"targets.txt:3: '00-01-40-12-34' is not a MAC address"},
       {},
       {},
       true,
       [](TempHome& home) { home.WriteFile("targets.txt", "# row 4\n\n00-01-40-12-34\n"); }},
      {"target_file_with_a_nul_byte",
       "demo",
       "",
       {"upgrade", "-i", "lo", "--from", "targets.txt"},
       2,
       {},
       {"targets.txt:2: '00-01-40-12\\x00-34-57' holds a NUL byte"},
       {},
       {},
       true,
       [](TempHome& home) {
         home.WriteFile("targets.txt", std::string("00-01-40-12-34-56\n00-01-40-12\0-34-57\n", 36));
       }},
      {"target_file_with_a_look_alike_line",
       "demo",
       "",
       {"upgrade", "-i", "lo", "--from", "targets.txt"},
       2,
       {},
       {"targets.txt:1: '00-01-40-12-34-5\\xd0\\xb6' is not a MAC address"},
       {},
       {},
       true,
       [](TempHome& home) { home.WriteFile("targets.txt", "00-01-40-12-34-5\xd0\xb6\n"); }},
      {"target_file_larger_than_a_mib",
       "demo",
       "",
       {"upgrade", "-i", "lo", "--from", "targets.txt"},
       2,
       {},
       {"targets.txt is larger than 1 MiB"},
       {},
       {},
       true,
       [](TempHome& home) { home.WriteFile("targets.txt", "#" + std::string(1 << 20, 'x') + "\n"); }},
      {"target_file_without_end",
       "demo",
       "",
       {"upgrade", "-i", "lo", "--from", "/dev/zero"},
       2,
       {},
       {"the target file /dev/zero is larger than 1 MiB"},
       {},
       {},
       true},
      {"target_file_with_too_many_targets",
       "demo",
       "",
       {"upgrade", "-i", "lo", "--from", "targets.txt"},
       2,
       {},
       {"targets.txt: more than 10000 targets"},
       {},
       {},
       true,
       [](TempHome& home) {
         // i runs from 0 to 10000 inclusive, giving 10001 lines, one past the 10000-target limit
         // named in the error; identical MACs are counted each time.
         std::string lines;
         for (int i = 0; i <= 10000; ++i) lines += "00-01-40-12-34-56\n";
         home.WriteFile("targets.txt", lines);
       }},
      {"unknown_option",
       "demo",
       "",
       {"version", "-i", "lo", "-a", a, "--frobnicate"},
       2,
       {},
       {"--frobnicate"},
       {},
       {},
       true},
      {"no_subcommand", "demo", "", {}, 2, {}, {"vor-upgrade-cli:"}, {}, {}, true},
      {"upgrade_without_target",
       "demo",
       "",
       {"upgrade", "-i", "lo"},
       2,
       {},
       {"upgrade needs a target"},
       {},
       {},
       true},
      {"missing_home",
       "demo",
       "",
       {"--home", "/nonexistent/home", "version", "-i", "lo", "-a", a},
       2,
       {},
       {"cannot enter the home folder /nonexistent/home"},
       {},
       {},
       true},
      {"no_kernel_folder",
       nullptr,
       "",
       {"version", "-i", "lo", "-a", a},
       5,
       {},
       {"no Kernel folder in"},
       {},
       {},
       true},
      {"member_missing",
       "demo",
       "",
       {"version", "-i", "lo", "-a", a},
       5,
       {},
       {"Error: Err: Can't find version.bat", "Error: Can't get target's version"},
       {},
       {},
       false,
       [](TempHome& home) { std::filesystem::remove(home.kernel() + "/version.bat"); }},
      // Only a member that is really missing is status 5, not a text that reads like its box.
      {"version_text_like_a_missing_member",
       "demo",
       "",
       {"version", "-i", "lo", "-a", a},
       0,
       {"version             Err: Can't find me"},
       {"Err: Can't find me"},
       {},
       {},
       false,
       [](TempHome& home) {
         // The members are links to the simulator: replaced, not written through.
         const std::pair<const char*, const char*> members[] = {
             {"version.bat", "echo \"Err: Can't find me\" > verinfo.txt"},
             {"get_device_type.bat", "echo 5 > get_device_type.tmp"},
             {"get_devinf.bat", "echo 'hw=Coax 4-20 #1.0 pin=0' > get_devinf.tmp"}};
         // All three members that version runs are replaced, so the look-alike text in verinfo.txt
         // is the only thing that could pass for a missing member, and status 0 shows it did not.
         for (const auto& [name, body] : members) {
           std::filesystem::remove(home.kernel() + "/" + name);
           home.WriteMember(name, body);
         }
       }},
  };
}

// Parameterised over Cases(); each instance runs one ContractCase against its own layout.
class CliContractTest : public CliTest, public testing::WithParamInterface<ContractCase> {};

TEST_P(CliContractTest, StatusLinesAndMembers) {
  const ContractCase& c = GetParam();
  // A null bench gives a home with no Kernel folder, which the no_kernel_folder case expects to
  // end with status 5.
  if (c.bench) {
    LayOut(c.bench, c.extra);
  } else {
    home = std::make_unique<TempHome>("home dir", /*with_kernel=*/false);
  }
  // prepare runs after the layout, so it can add files to the home or remove laid out members.
  if (c.prepare) c.prepare(*home);
  const ProgramRun run = Cli(c.args);
  EXPECT_EQ(run.status, c.status) << run.err;
  // An empty result means every wanted line was found in order; otherwise the first missing line
  // is reported along with the whole stream.
  EXPECT_EQ(MissingInOrder(run.out, c.out), "") << "standard output:\n" << run.out;
  EXPECT_EQ(MissingInOrder(run.err, c.err), "") << "standard error:\n" << run.err;
  // The journal is read once, after the run, for all the member checks below.
  const std::vector<std::string> journal = Journal();
  for (const std::string& line : c.err_absent) EXPECT_THAT(run.err, Not(testing::HasSubstr(line)));
  // ran and not_ran are matched against whole journal entries, that is, member names.
  for (const std::string& member : c.ran) EXPECT_THAT(journal, Contains(member));
  for (const std::string& member : c.not_ran) EXPECT_THAT(journal, Not(Contains(member)));
  // A refusal before any member leaves the journal empty and, when the run fails, exactly one line
  // on standard error; the interfaces case has status 0, so it is held only to the empty journal.
  if (c.nothing_ran) {
    EXPECT_TRUE(journal.empty());
    if (c.status != 0) {
      EXPECT_EQ(run.ErrLines().size(), 1u) << run.err;
    }
  }
}

// Cases() is built once here for the whole suite.
INSTANTIATE_TEST_SUITE_P(Cases, CliContractTest, testing::ValuesIn(Cases()), ParamName());

}  // namespace
