// SPDX-License-Identifier: GPL-3.0-or-later
// The upgrade sequence and the Download request against a recording toolchain.
#include "upgrade/upgrade.h"

#include "bridge/kernel_fixture.h"
#include "support/param_name.h"

namespace {

// The kit's build, which SucceedingDownloadMembers has version.bat report. A Download succeeds
// only when the read-back equals it exactly.
constexpr char kBuild[] = "2.7.3 Dec 21 2006 00:25:10";
// The devinf line the succeeding toolchain produces, newline included, as it appears after "devinf
// = " in the memo.
constexpr char kDevInfoLine[] = "id=3 hw=Coax 4-20 #1.0 pin=0\n";
// Forty-seven hyphens, the line that opens each upgrade's memo.
const std::string kHyphens(47, '-');

class UpgradeTest : public KernelTest {
 protected:
  // A toolchain on which everything succeeds unless a case replaces a member.
  UpgradeTest() { SucceedingDownloadMembers(kBuild); }

  // The expected program_flash.bat call has these arguments in order: IP, MAC, the target's
  // hardware configuration, the parameter file relative to Kernel, the MAC again, then NO_PRM_INF.
  std::string FlashCall() const {
    return CallLine("program_flash.bat", home_.kernel(),
                    {kTestIp, kTestMacText, "Coax_4-20_1.0", "../Tool/prm_VOR512.inf", kTestMacText,
                     "NO_PRM_INF"});
  }

  // The memo of a run that gets past programming.
  Lines ProgrammedMemo() const {
    // The final "Ok." belongs to programming. FlashStatusTest pops it and puts the failure lines
    // in its place.
    return {kHyphens,
            std::string("Start to upgrade ") + kTestMacText,
            "Check the necessary files:",
            "Ok.",
            std::string("Connect to target ") + kTestMacText + ":",
            "Ok.",
            "start to upgrade :",
            "Ok."};
  }
};

// get_devinf.bat runs twice: once for the hardware check before connecting, and once more after
// the version and device type are read back.
TEST_F(UpgradeTest, DownloadSuccessPath) {
  Download(state_, desk_, log_);

  Lines memo = ProgrammedMemo();
  // Device type 5 is logged in hex with two digits, "0x05".
  memo.insert(memo.end(), {"get target's version :", kBuild, "Ok.", "get target's info :",
                           "device_type = 0x05", std::string("devinf = ") + kDevInfoLine, "Ok."});
  EXPECT_EQ(memo_, memo);
  EXPECT_EQ(home_.Calls(),
            (Lines{ScriptCall("get_devinf.bat"), ReadCall(), FlashCall(), ScriptCall("version.bat"),
                   ScriptCall("get_device_type.bat"), ScriptCall("get_devinf.bat")}));
  EXPECT_EQ(desk_.boxes, std::vector<RecordedBox>{ResultBox(
                             std::string("Upgrade complete. Current Version is ") + kBuild)});
  // A single 1000 pause is recorded here. The failure cases of FlashStatusTest record none, so the
  // pause comes only after a successful flash.
  EXPECT_EQ(desk_.pauses, std::vector<int>{1000});
  EXPECT_EQ(state_.ConnectedMac, kTestMac);
  EXPECT_EQ(CurrentDir(), home_.path());
}

struct FlashStatus {
  const char* name;
  bool present;
  int status;
  Lines tail;  // memo lines after "start to upgrade :"; empty for success
};

class FlashStatusTest : public UpgradeTest, public testing::WithParamInterface<FlashStatus> {};

TEST_P(FlashStatusTest, MapsStatusToLogAndResult) {
  const FlashStatus& c = GetParam();
  std::filesystem::remove(home_.kernel() + "/program_flash.bat");
  if (c.present) Member("program_flash.bat", c.status);

  // UpgradeFirmware has no hardware check of its own: the members it runs start at read.exe.
  const UpgradeOutcome outcome = UpgradeFirmware(state_, desk_, log_);
  const bool ok = static_cast<bool>(outcome);

  EXPECT_EQ(ok, c.tail.empty());
  // A missing member is the toolchain's fault, not the target's.
  EXPECT_EQ(outcome.ToolchainMissing(), !c.present);
  if (!ok) {
    EXPECT_EQ(outcome.failed, UpgradeStep::kProgram);
  }
  if (ok) {
    EXPECT_EQ(RanMembers(), (Lines{"read.exe", "program_flash.bat", "version.bat",
                                   "get_device_type.bat", "get_devinf.bat"}));
    EXPECT_EQ(desk_.pauses, std::vector<int>{1000});
    return;
  }
  Lines memo = ProgrammedMemo();
  // A failed flash leaves no "Ok." after "start to upgrade :", so that line is replaced by the
  // case's tail.
  memo.pop_back();
  memo.insert(memo.end(), c.tail.begin(), c.tail.end());
  EXPECT_EQ(memo_, memo);
  EXPECT_TRUE(desk_.pauses.empty());
  EXPECT_EQ(CurrentDir(), home_.path());
  if (c.present) {
    EXPECT_EQ(RanMembers(), (Lines{"read.exe", "program_flash.bat"}));
    EXPECT_TRUE(desk_.boxes.empty());
  } else {
    // A script that is absent gives a box with its full path, while the memo only says it can't
    // run.
    EXPECT_EQ(desk_.boxes, std::vector<RecordedBox>{ErrorBox("Err: Can't find " + home_.kernel() +
                                                             "/program_flash.bat")});
  }
}

const char kFail[] = "Err: upgrade fail.";

// Statuses 0 and 7 both succeed. Each status from -101 to -105 adds its own explanation before
// kFail, and -2 and -100 give kFail alone. "missing" never runs, so its status is unused.
INSTANTIATE_TEST_SUITE_P(
    Statuses, FlashStatusTest,
    testing::Values(
        FlashStatus{"zero", true, 0, {}}, FlashStatus{"seven", true, 7, {}},
        FlashStatus{"missing", false, -1, {"Err: can't run program_flash.bat", kFail}},
        FlashStatus{"m101", true, -101, {"Err: invalid input of program_flash.bat.", kFail}},
        FlashStatus{"m102", true, -102, {"Err: failed to process parameters of mkprm.exe", kFail}},
        FlashStatus{"m103", true, -103, {"Err: prm.inf not found.", kFail}},
        FlashStatus{"m104", true, -104, {"Err: image generation failed.", kFail}},
        FlashStatus{"m105", true, -105, {"Err: flash programming failed.", kFail}},
        FlashStatus{"m2", true, -2, {kFail}}, FlashStatus{"m100", true, -100, {kFail}}),
    ParamName());

struct WarningAnswer {
  const char* name;
  bool yes;
  RecordedBox last_box;
  Lines ran;
};

class WarningAnswerTest : public UpgradeTest, public testing::WithParamInterface<WarningAnswer> {};

// The field "Coax 4-20 1.0" scans to "Coax", which does not match the kit, so a question is shown
// first. "Yes" runs the whole sequence, and "no" stops after get_devinf.bat with an error box.
TEST_P(WarningAnswerTest, OnlyYesGoesOnToUpgrade) {
  const WarningAnswer& c = GetParam();
  Member("get_devinf.bat", 0, {{"get_devinf.tmp", "hw=Coax 4-20 1.0 pin=0\n"}});
  desk_.answers = {c.yes};

  Download(state_, desk_, log_);

  ASSERT_EQ(desk_.boxes.size(), 2u);
  EXPECT_EQ(desk_.boxes[0].style, RecordedBox::Style::kQuestion);
  EXPECT_EQ(desk_.boxes[1], c.last_box);
  EXPECT_EQ(RanMembers(), c.ran);
  // When the answer is no the memo stays empty: the hyphens and "Start to upgrade" come only after
  // the check passes.
  EXPECT_EQ(memo_.empty(), !c.yes);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WarningAnswerTest,
    testing::Values(
        WarningAnswer{"yes",
                      true,
                      ResultBox(std::string("Upgrade complete. Current Version is ") + kBuild),
                      {"get_devinf.bat", "read.exe", "program_flash.bat", "version.bat",
                       "get_device_type.bat", "get_devinf.bat"}},
        WarningAnswer{
            "no", false, ErrorBox("HW doesn't match, upgrade failed."), {"get_devinf.bat"}}),
    ParamName());

TEST_F(UpgradeTest, FailedHardwareScriptStopsTheDownload) {
  // The result file holds a matching line, yet status -1 alone stops the Download.
  Member("get_devinf.bat", -1, {{"get_devinf.tmp", kDevInfoLine}});
  // The log names the real failure before the box, whose text stays the generic one.
  Lines memo_at_box;
  // Copies the memo when the box is shown, so the test can check which lines were logged before
  // it.
  desk_.on_box = [&](const RecordedBox&) { memo_at_box = memo_; };
  Download(state_, desk_, log_);
  EXPECT_EQ(desk_.boxes, std::vector<RecordedBox>{ErrorBox("HW doesn't match, upgrade failed.")});
  EXPECT_EQ(memo_at_box, Lines{"Err: get_devinf.bat could not run or failed (status -1)."});
  EXPECT_EQ(memo_, memo_at_box);
  EXPECT_EQ(RanMembers(), Lines{"get_devinf.bat"});
}

struct ReadBack {
  const char* name;
  const char* version;
};

class ReadBackTest : public UpgradeTest, public testing::WithParamInterface<ReadBack> {};

// Any read-back other than the kit's build, letter case included, is a failed upgrade.
TEST_P(ReadBackTest, OnlyTheKitBuildSucceeds) {
  // "trailing_blank" differs from the kit's build only by its final blank and has no newline. The
  // newline in the other cases is not what makes them fail.
  Member("version.bat", 0, {{"verinfo.txt", GetParam().version}});
  Download(state_, desk_, log_);
  EXPECT_EQ(desk_.boxes, std::vector<RecordedBox>{ErrorBox("Upgrade Fail", "Fail")});
}

INSTANTIATE_TEST_SUITE_P(Versions, ReadBackTest,
                         testing::Values(ReadBack{"other_case", "2.7.3 dec 21 2006 00:25:10\n"},
                                         ReadBack{"trailing_blank", "2.7.3 Dec 21 2006 00:25:10 "},
                                         ReadBack{"old_firmware", "0.0.1\n"},
                                         ReadBack{"error", "ERROR\n"}),
                         ParamName());

// A read-back that differs only in letter case still logs "Ok.", even though ReadBackTest shows
// the result is a failure box.
TEST_F(UpgradeTest, OtherCaseReadBackStillLogsOk) {
  Member("version.bat", 0, {{"verinfo.txt", "2.7.3 dec 21 2006 00:25:10\n"}});
  Download(state_, desk_, log_);
  EXPECT_EQ(memo_.back(), "Ok.");
}

// A successful read-back does not make the upgrade succeed by itself: a failing device-type read
// still ends in "Upgrade Fail".
TEST_F(UpgradeTest, DeviceInfoFailureAfterReadBackFails) {
  Member("get_device_type.bat", -1);
  // The hardware check must still pass: get_devinf.bat is untouched.
  Download(state_, desk_, log_);
  EXPECT_EQ(memo_.back(), "Err: Can't get target's device_type.");
  EXPECT_EQ(RanMembers(), (Lines{"get_devinf.bat", "read.exe", "program_flash.bat", "version.bat",
                                 "get_device_type.bat"}));
  EXPECT_EQ(desk_.boxes, std::vector<RecordedBox>{ErrorBox("Upgrade Fail", "Fail")});
}

// The file check comes after the hardware check, so get_devinf.bat has already run. It names
// read.exe with a Windows-style relative path and stops before any connection.
TEST_F(UpgradeTest, MissingReadExeStopsAfterTheFileCheck) {
  std::filesystem::remove(home_.kernel() + "/read.exe");
  Download(state_, desk_, log_);
  EXPECT_EQ(memo_, (Lines{kHyphens, std::string("Start to upgrade ") + kTestMacText,
                          "Check the necessary files:", "Err: Can't find Kernel\\read.exe file."}));
  EXPECT_EQ(RanMembers(), Lines{"get_devinf.bat"});
  EXPECT_EQ(desk_.boxes, std::vector<RecordedBox>{ErrorBox("Upgrade Fail", "Fail")});
}

TEST_F(UpgradeTest, FailedConnectionDoesNotProgram) {
  // Unlike program_flash.bat, where status 7 succeeds, status 1 from read.exe fails the
  // connection. The earlier ConnectedMac is then kept.
  Member("read.exe", 1);
  const MacAddress earlier{{9, 9, 9, 9, 9, 9}};
  state_.ConnectedMac = earlier;

  Download(state_, desk_, log_);

  EXPECT_EQ(memo_.back(), std::string("Err: Can't connect to target ") + kTestMacText);
  EXPECT_EQ(RanMembers(), (Lines{"get_devinf.bat", "read.exe"}));
  EXPECT_EQ(state_.ConnectedMac, earlier);
  EXPECT_EQ(desk_.boxes, std::vector<RecordedBox>{ErrorBox("Upgrade Fail", "Fail")});
}

}  // namespace

// A version read before a Download never stands as the one after it: only the read-back fills it.
TEST_F(UpgradeTest, VersionBeforeNeverStandsAsTheOneAfter) {
  struct Case {
    const char* name;
    const char* member;
    std::int32_t status;
  } cases[] = {{"flash fails", "program_flash.bat", -105},
               {"connection fails", "read.exe", 1},
               {"declined", nullptr, 0}};  // last: its mismatching hardware stays in the folder
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Member replaces one script and leaves the others as the earlier cases set them. The
    // connection case still has the failing flash, but it stops before reaching it.
    if (c.member) {
      Member(c.member, c.status);
    } else {
      Member("get_devinf.bat", 0, {{"get_devinf.tmp", "hw=Coax 4-20 1.0 pin=0\n"}});
      desk_.answers = {false};
    }
    // Setting the kit's build beforehand makes a kept value indistinguishable from a good
    // read-back, so only clearing it passes.
    state_.VersionText = kBuild;
    const DownloadOutcome outcome = Download(state_, desk_, log_).outcome;
    EXPECT_NE(outcome, DownloadOutcome::kUpgraded);
    EXPECT_EQ(state_.VersionText, "");
  }
}
