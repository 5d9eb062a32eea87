// SPDX-License-Identifier: GPL-3.0-or-later
// QueryVersion, QueryDeviceInfo, FormatVersion and the "Get Version" request.
#include "bridge/version.h"

#include <optional>

#include "bridge/kernel_fixture.h"
#include "support/param_name.h"

namespace {

// A build line that FormatVersion returns unchanged.
constexpr char kBuild[] = "2.7.3 Dec 21 2006 00:25:10";
// The two version lines FormatVersion renames, to 1.7.1RC9 and 1.7.1RC10.
constexpr char kRc9[] = "1.7.1 Mar 30 2006 06:31:26";
constexpr char kRc10[] = "1.7.1 May 29 2006 05:29:06";
// Kept in DevInfo with its newline, so logs and boxes end with it.
constexpr char kDevInfoLine[] = "id=3 hw=Coax 4-20 #1.0 pin=0\n";
// One error line for each step: version, device type and device information.
constexpr char kVersionErr[] = "Err: Can't get target's version.";
constexpr char kTypeErr[] = "Err: Can't get target's device_type.";
constexpr char kInfoErr[] = "Err: Can't get target's devinf.";

using VersionTest = KernelTest;

// On success the three scripts run in Kernel in this order, each given the IP and MAC text; the
// version is stored without its newline, the device type is logged as two hex digits, and DevInfo
// keeps its newline.
TEST_F(VersionTest, SuccessLogsEveryStepAndRunsScriptsInKernel) {
  QueryMembers(std::string(kBuild) + "\n", "7\n", kDevInfoLine);

  EXPECT_TRUE(QueryVersion(state_, desk_, kTestMacText, log_));

  EXPECT_EQ(memo_, (Lines{"get target's version :", kBuild, "Ok.", "get target's info :",
                          "device_type = 0x07", std::string("devinf = ") + kDevInfoLine, "Ok."}));
  EXPECT_EQ(home_.Calls(), (Lines{ScriptCall("version.bat"), ScriptCall("get_device_type.bat"),
                                  ScriptCall("get_devinf.bat")}));
  EXPECT_EQ(state_.VersionText, kBuild);
  EXPECT_EQ(state_.DevType, 7);
  EXPECT_EQ(state_.DevInfo, kDevInfoLine);
  EXPECT_TRUE(desk_.boxes.empty());
  EXPECT_EQ(CurrentDir(), home_.path());
}

struct VersionFileCase {
  const char* name;
  const char* content;
  std::optional<std::string> version;  // nullopt: the read fails
};

class VersionFileTest : public KernelTest, public testing::WithParamInterface<VersionFileCase> {};

TEST_P(VersionFileTest, ReadsFirstLineWithItsRules) {
  const VersionFileCase& c = GetParam();
  // Only verinfo.txt varies; the device type and information are fixed valid results.
  QueryMembers(c.content, "1\n", kDevInfoLine);

  const VersionOutcome outcome = QueryVersion(state_, desk_, kTestMacText, log_);
  // The outcome converts to true exactly when the version was read.
  EXPECT_EQ(static_cast<bool>(outcome), c.version.has_value());

  if (c.version) {
    EXPECT_EQ(state_.VersionText, *c.version);
    EXPECT_EQ(outcome.version, *c.version);
    // LastVersionRead gives back what this query stored for that MAC.
    EXPECT_EQ(LastVersionRead(state_, kTestMac), *c.version);
    ASSERT_GE(memo_.size(), 3u);
    // The version sits right after the header line in the log.
    EXPECT_EQ(memo_[1], *c.version);
  } else {
    EXPECT_EQ(memo_, (Lines{"get target's version :", kVersionErr}));
    // A failed version read stops before either device script runs, and the outcome names the
    // version step.
    EXPECT_EQ(RanMembers(), Lines{"version.bat"});
    EXPECT_EQ(outcome.failed, VersionStep::kVersion);
    // A failed read is no read: nothing stands as the version before a later Download.
    EXPECT_EQ(LastVersionRead(state_, kTestMac), "");
  }
}

// The first line is read with CRLF trimmed and only its first 39 characters kept; an empty first
// line fails, as does an upper-case ERROR within those 39, while lower-case error passes. Exactly
// "0.0.1" becomes "1.2d or earlier", but "0.0.1 " with a blank stays as read, and a later line
// never counts.
INSTANTIATE_TEST_SUITE_P(
    Files, VersionFileTest,
    testing::Values(
        VersionFileCase{"crlf", "2.7.3 Dec 21 2006 00:25:10\r\n", kBuild},
        VersionFileCase{"no_newline", "2.7.3", "2.7.3"},
        VersionFileCase{"only_newline", "\n", std::nullopt},
        VersionFileCase{"empty", "", std::nullopt},
        VersionFileCase{"error_inside", "v2 ERROR 7\n", std::nullopt},
        VersionFileCase{"error_small_letters", "v2 error 7\n", "v2 error 7"},
        // Only the first 39 characters are the version; an ERROR beyond them is never seen.
        VersionFileCase{"long_line", "123456789012345678901234567890123456789ERROR\n",
                        "123456789012345678901234567890123456789"},
        VersionFileCase{"old_firmware", "0.0.1\n", "1.2d or earlier"},
        VersionFileCase{"old_firmware_with_blank", "0.0.1 \n", "0.0.1 "},
        VersionFileCase{"second_line_ignored", "2.7.3\nERROR\n", "2.7.3"}),
    ParamName());

// A negative status fails the read even though verinfo.txt holds a good line, and
// get_device_type.bat never runs.
TEST_F(VersionTest, NegativeVersionStatusFailsBeforeDeviceInfo) {
  Member("version.bat", -3, {{"verinfo.txt", std::string(kBuild) + "\n"}});
  Member("get_device_type.bat", 0, {{"get_device_type.tmp", "1"}});

  EXPECT_FALSE(QueryVersion(state_, desk_, kTestMacText, log_));

  EXPECT_EQ(memo_, (Lines{"get target's version :", kVersionErr}));
  EXPECT_EQ(RanMembers(), Lines{"version.bat"});
}

TEST_F(VersionTest, PositiveVersionStatusCountsAsSuccess) {
  QueryMembers(kBuild, "1", kDevInfoLine);
  // This replaces the version.bat that QueryMembers wrote; its status 4 still counts as success.
  Member("version.bat", 4, {{"verinfo.txt", kBuild}});
  EXPECT_TRUE(QueryVersion(state_, desk_, kTestMacText, log_));
}

TEST_F(VersionTest, MissingVersionScriptShowsRunToolBoxThenLogs) {
  // Without version.bat the run shows a box naming it, and the query logs its header and error and
  // leaves the working directory at home.
  EXPECT_FALSE(QueryVersion(state_, desk_, kTestMacText, log_));
  EXPECT_EQ(desk_.boxes, std::vector<RecordedBox>{ErrorBox("Err: Can't find version.bat")});
  EXPECT_EQ(memo_, (Lines{"get target's version :", kVersionErr}));
  EXPECT_EQ(CurrentDir(), home_.path());
}

// A verinfo.txt present before the run is not read, and the failure clears VersionText rather than
// keeping "old".
TEST_F(VersionTest, StaleVersionFileIsNeverRead) {
  home_.WriteFile("Kernel/verinfo.txt", std::string(kBuild) + "\n");
  Member("version.bat", 0);
  state_.VersionText = "old";

  EXPECT_FALSE(QueryVersion(state_, desk_, kTestMacText, log_));

  EXPECT_EQ(memo_, (Lines{"get target's version :", kVersionErr}));
  EXPECT_EQ(state_.VersionText, "");
}

class NoKernelVersionTest : public KernelTest {
 protected:
  NoKernelVersionTest() : KernelTest(/*with_kernel=*/false) {}
};

// With no Kernel folder each query logs the folder it could not enter and shows no box, unlike
// QueryUpgradeMac.
TEST_F(NoKernelVersionTest, BothQueriesLogTheFolderTheyCouldNotEnter) {
  EXPECT_FALSE(QueryVersion(state_, desk_, kTestMacText, log_));
  EXPECT_FALSE(QueryDeviceInfo(state_, desk_, kTestMacText, log_));
  const std::string err = "Err: Can't change dir to " + home_.kernel();
  EXPECT_EQ(memo_, (Lines{"get target's version :", err, "get target's info :", err}));
  EXPECT_TRUE(desk_.boxes.empty());
  EXPECT_EQ(CurrentDir(), home_.path());
}

// logged is the two hex digits expected after "device_type = 0x".
struct DeviceTypeCase {
  const char* name;
  const char* content;
  int type;
  const char* logged;
};

class DeviceTypeTest : public KernelTest, public testing::WithParamInterface<DeviceTypeCase> {};

TEST_P(DeviceTypeTest, KeepsLowEightBits) {
  const DeviceTypeCase& c = GetParam();
  // The preset 99 shows that even unreadable files overwrite DevType, with 0.
  state_.DevType = 99;
  QueryMembers(kBuild, c.content, kDevInfoLine);

  EXPECT_TRUE(QueryDeviceInfo(state_, desk_, kTestMacText, log_));

  EXPECT_EQ(state_.DevType, c.type);
  EXPECT_EQ(memo_.at(1), std::string("device_type = 0x") + c.logged);
}

// The file is read as hex after skipping blanks and newlines, in either case, and DevType keeps
// the low eight bits: "1A3" is 0x1A3, stored as 0xA3, which is 163. No number, or an empty file,
// still succeeds with 0.
INSTANTIATE_TEST_SUITE_P(Files, DeviceTypeTest,
                         testing::Values(DeviceTypeCase{"seven", "7\n", 7, "07"},
                                         DeviceTypeCase{"three_digits", "1A3\n", 0xA3, "A3"},
                                         DeviceTypeCase{"small_letters_after_blanks", " \n 1a3",
                                                        0xA3, "A3"},
                                         DeviceTypeCase{"no_number", "zz\n", 0, "00"},
                                         DeviceTypeCase{"empty", "", 0, "00"}),
                         ParamName());

// Each case sets both scripts' statuses and whether they write their result files, then gives the
// exact log and the members that ran.
struct DeviceInfoFailure {
  const char* name;
  int type_status;
  bool type_file;
  int info_status;
  bool info_file;
  Lines memo;
  Lines ran;
};

class DeviceInfoFailureTest : public KernelTest,
                              public testing::WithParamInterface<DeviceInfoFailure> {};

TEST_P(DeviceInfoFailureTest, LogsTheFailedStep) {
  const DeviceInfoFailure& c = GetParam();
  std::vector<ResultFile> type_files, info_files;
  if (c.type_file) type_files.push_back({"get_device_type.tmp", "5"});
  if (c.info_file) info_files.push_back({"get_devinf.tmp", kDevInfoLine});
  Member("get_device_type.bat", c.type_status, type_files);
  Member("get_devinf.bat", c.info_status, info_files);
  // A preset line shows that any failure clears DevInfo to empty.
  state_.DevInfo = "earlier line";

  EXPECT_FALSE(QueryDeviceInfo(state_, desk_, kTestMacText, log_));

  EXPECT_EQ(memo_, c.memo);
  EXPECT_EQ(RanMembers(), c.ran);
  EXPECT_EQ(state_.DevInfo, "");
  EXPECT_EQ(CurrentDir(), home_.path());
}

// Both scripts run before either file is read: a failing get_devinf.bat is logged without a
// device_type line, a missing type file is reported only after get_devinf.bat ran, and a missing
// info file is reported after device_type is logged.
INSTANTIATE_TEST_SUITE_P(Steps, DeviceInfoFailureTest,
                         testing::Values(
                             // A failing device type script stops before get_devinf.bat.
                             DeviceInfoFailure{"type_script",
                                               -1,
                                               true,
                                               0,
                                               true,
                                               {"get target's info :", kTypeErr},
                                               {"get_device_type.bat"}},
                             DeviceInfoFailure{"info_script",
                                               0,
                                               true,
                                               -7,
                                               true,
                                               {"get target's info :", kInfoErr},
                                               {"get_device_type.bat", "get_devinf.bat"}},
                             DeviceInfoFailure{"type_file",
                                               0,
                                               false,
                                               0,
                                               true,
                                               {"get target's info :", kTypeErr},
                                               {"get_device_type.bat", "get_devinf.bat"}},
                             DeviceInfoFailure{
                                 "info_file",
                                 0,
                                 true,
                                 0,
                                 false,
                                 {"get target's info :", "device_type = 0x05", kInfoErr},
                                 {"get_device_type.bat", "get_devinf.bat"}}),
                         ParamName());

// An empty get_devinf.tmp still succeeds: DevInfo becomes empty and the log shows "devinf = " with
// nothing after.
TEST_F(VersionTest, EmptyDeviceInfoFileIsAnEmptyLine) {
  QueryMembers(kBuild, "5", "");
  state_.DevInfo = "earlier line";
  EXPECT_TRUE(QueryDeviceInfo(state_, desk_, kTestMacText, log_));
  EXPECT_EQ(state_.DevInfo, "");
  EXPECT_EQ(memo_.at(2), "devinf = ");
}

// From a 600-character line only the first 511 characters are kept, so the newline goes too.
TEST_F(VersionTest, DeviceInfoKeepsAtMost511Characters) {
  const std::string long_line(600, 'x');
  QueryMembers(kBuild, "5", long_line + "\n");
  EXPECT_TRUE(QueryDeviceInfo(state_, desk_, kTestMacText, log_));
  EXPECT_EQ(state_.DevInfo, long_line.substr(0, 511));
}

struct FormatCase {
  const char* name;
  const char* version;
  int type;
  std::string expected;
};

class FormatVersionTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatVersionTest, NamesTheEarlyBuilds) {
  const FormatCase& c = GetParam();
  // FormatVersion also reads DevType and DevInfo from the state, not only the version text.
  MainState state;
  state.DevType = static_cast<std::uint8_t>(c.type);
  state.DevInfo = "id=3 hw=Coax 4-20 #1.0 pin=0\n";
  EXPECT_EQ(FormatVersion(state, c.version), c.expected);
}

// What follows the device type in every renamed build: the closing bracket, a blank line, the
// heading and DevInfo.
const std::string kInfoTail = "]\n\nDevice Infomation:\nid=3 hw=Coax 4-20 #1.0 pin=0\n";

// Only the exact kRc9 and kRc10 lines are renamed, as " 1.7.1RC9 [1.7.1-" plus the device type in
// decimal plus the tail, so type 163 gives " 1.7.1RC9 [1.7.1-163]" followed by the tail. A change
// of letter case or a trailing blank keeps the text as given, as do other builds and the empty
// string.
INSTANTIATE_TEST_SUITE_P(
    Versions, FormatVersionTest,
    testing::Values(FormatCase{"rc9_type0", kRc9, 0, " 1.7.1RC9 [1.7.1-0" + kInfoTail},
                    FormatCase{"rc9_type5", kRc9, 5, " 1.7.1RC9 [1.7.1-5" + kInfoTail},
                    FormatCase{"rc9_type163", kRc9, 163, " 1.7.1RC9 [1.7.1-163" + kInfoTail},
                    FormatCase{"rc10_type0", kRc10, 0, " 1.7.1RC10 [1.7.1-0" + kInfoTail},
                    FormatCase{"rc10_type5", kRc10, 5, " 1.7.1RC10 [1.7.1-5" + kInfoTail},
                    FormatCase{"rc10_type163", kRc10, 163, " 1.7.1RC10 [1.7.1-163" + kInfoTail},
                    FormatCase{"kit_build", kBuild, 5, kBuild},
                    FormatCase{"other_case", "1.7.1 mar 30 2006 06:31:26", 5,
                               "1.7.1 mar 30 2006 06:31:26"},
                    FormatCase{"trailing_blank", "1.7.1 May 29 2006 05:29:06 ", 5,
                               "1.7.1 May 29 2006 05:29:06 "},
                    FormatCase{"empty", "", 5, ""}),
    ParamName());

TEST_F(VersionTest, GetVersionLogsEarlierFactsButShowsFreshOnes) {
  QueryMembers(std::string(kRc9) + "\n", "A3\n", kDevInfoLine);

  // The state starts with device type 0 and no DevInfo, so the log shows "[1.7.1-0]" and no
  // information, while the box shows "A3" read as 163 and the line from get_devinf.tmp.
  GetVersion(state_, desk_, log_);

  // The logged text is formatted before the device facts are read.
  EXPECT_EQ(memo_.at(1), " 1.7.1RC9 [1.7.1-0]\n\nDevice Infomation:\n");
  EXPECT_EQ(desk_.boxes,
            std::vector<RecordedBox>{ResultBox(
                std::string("Current Version is  1.7.1RC9 [1.7.1-163]\n\nDevice Infomation:\n") +
                kDevInfoLine)});
}

TEST_F(VersionTest, GetVersionReportsAnyFailureInOneBox) {
  // The version is read, then the device information fails.
  QueryMembers(kBuild, "1", kDevInfoLine);
  // Replaces the succeeding get_devinf.bat written just above.
  Member("get_devinf.bat", -1);

  GetVersion(state_, desk_, log_);

  // The version read before the failure stays stored, yet the one box is the same as for a version
  // failure.
  EXPECT_EQ(state_.VersionText, kBuild);
  EXPECT_EQ(desk_.boxes, std::vector<RecordedBox>{ErrorBox("Can't get target's version")});
}

TEST_F(VersionTest, GetVersionQueriesWithUpgradeMacInDashForm) {
  QueryMembers(kBuild, "1", kDevInfoLine);
  state_.UpgradeMac = MacAddress{{0xAB, 0x01, 0x02, 0x03, 0x04, 0xEF}};

  GetVersion(state_, desk_, log_);

  // The MAC comes from UpgradeMac in upper-case dash form, not from kTestMacText.
  EXPECT_EQ(home_.Calls().front(),
            CallLine("version.bat", home_.kernel(), {kTestIp, "AB-01-02-03-04-EF"}));
  // A build FormatVersion leaves alone appears in the box just after "Current Version is ".
  EXPECT_EQ(desk_.boxes,
            std::vector<RecordedBox>{ResultBox(std::string("Current Version is ") + kBuild)});
}

}  // namespace
