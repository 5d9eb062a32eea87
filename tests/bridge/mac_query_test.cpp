// SPDX-License-Identifier: GPL-3.0-or-later
// QueryTargetMac and the Upgrade tab's MAC query.
#include "bridge/mac_query.h"

#include <optional>

#include "bridge/kernel_fixture.h"
#include "support/param_name.h"

namespace {

// The one line logged for every failed query, whatever the cause.
constexpr char kQueryErr[] = "Err: Can't query target's MAC address.";
// Differs from every parsed result, so a failed query can be seen to leave its output untouched.
const MacAddress kEarlier{{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};

using MacQueryTest = KernelTest;

struct MacFileCase {
  const char* name;
  const char* content;
  std::optional<MacAddress> mac;  // nullopt: the query fails
  // The MAC as the log shows it between the header and "Ok."; unused when the query fails.
  const char* logged;
};

class MacFileTest : public KernelTest, public testing::WithParamInterface<MacFileCase> {};

TEST_P(MacFileTest, ReadsTheFirstSixNumbers) {
  const MacFileCase& c = GetParam();
  Member("query_address.bat", 0, {{"query_address.tmp", c.content}});
  MacAddress out = kEarlier;

  EXPECT_EQ(QueryTargetMac(state_, desk_, out, log_).mac, c.mac);

  // query_address.bat runs in Kernel with only the interface IP, no MAC.
  EXPECT_EQ(home_.Calls(), Lines{CallLine("query_address.bat", home_.kernel(), {kTestIp})});
  // Success writes the MAC to out and logs each number as upper-case hex padded to two digits;
  // failure leaves out as it was.
  if (c.mac) {
    EXPECT_EQ(out, *c.mac);
    EXPECT_EQ(memo_, (Lines{"query target's MAC address :", c.logged, "Ok."}));
  } else {
    EXPECT_EQ(out, kEarlier);
    EXPECT_EQ(memo_, (Lines{"query target's MAC address :", kQueryErr}));
  }
  // The working directory is back in the home folder whatever the outcome.
  EXPECT_EQ(CurrentDir(), home_.path());
}

// Hex digits of either case are read; leading blanks and newlines, and those after a colon, are
// skipped, but a blank before a colon fails; only the first six numbers count, so later text and
// lines are ignored; five numbers or an empty file fail. For "1FF" the byte is 0xFF while the log
// still shows 1FF.
INSTANTIATE_TEST_SUITE_P(
    Files, MacFileTest,
    testing::Values(MacFileCase{"mixed_case", "0:a:1B:2c:3D:4e\n",
                                MacAddress{{0x00, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E}},
                                "00:0A:1B:2C:3D:4E"},
                    // The byte keeps the low eight bits; the log shows the number as read.
                    MacFileCase{"three_digits", "1FF:1:2:3:4:5", MacAddress{{0xFF, 1, 2, 3, 4, 5}},
                                "1FF:01:02:03:04:05"},
                    MacFileCase{"blanks_after_colons", "\n 0: 1:\n2: 3: 4: 5 trailing",
                                MacAddress{{0, 1, 2, 3, 4, 5}}, "00:01:02:03:04:05"},
                    MacFileCase{"several_lines", "0:1:2:3:4:5\n6:7:8:9:A:B\n",
                                MacAddress{{0, 1, 2, 3, 4, 5}}, "00:01:02:03:04:05"},
                    MacFileCase{"five_numbers", "0:1:2:3:4\n", std::nullopt, ""},
                    MacFileCase{"blank_before_colon", "0 :1:2:3:4:5\n", std::nullopt, ""},
                    MacFileCase{"empty", "", std::nullopt, ""}),
    ParamName());

// Success is judged from the file alone, so exit status -5 does not fail the query.
TEST_F(MacQueryTest, StatusIsIgnoredWhenTheFileIsGood) {
  Member("query_address.bat", -5, {{"query_address.tmp", "0:1:2:3:4:5"}});
  MacAddress out;
  EXPECT_TRUE(QueryTargetMac(state_, desk_, out, log_));
  EXPECT_EQ(out, (MacAddress{{0, 1, 2, 3, 4, 5}}));
}

// A query_address.tmp already present before the run yields nothing, so only a file this run
// writes can answer.
TEST_F(MacQueryTest, StaleResultIsNeverRead) {
  home_.WriteFile("Kernel/query_address.tmp", "0:1:2:3:4:5\n");
  Member("query_address.bat", 0);
  MacAddress out = kEarlier;
  EXPECT_FALSE(QueryTargetMac(state_, desk_, out, log_));
  EXPECT_EQ(out, kEarlier);
  EXPECT_EQ(memo_, (Lines{"query target's MAC address :", kQueryErr}));
}

TEST_F(MacQueryTest, UpgradeQueryFillsUpgradeMac) {
  Member("query_address.bat", 0, {{"query_address.tmp", "0:a:1B:2c:3D:4e\n"}});
  // QueryUpgradeMac stores the result in UpgradeMac and shows no box on success.
  QueryUpgradeMac(state_, desk_, log_);
  EXPECT_EQ(state_.UpgradeMac, (MacAddress{{0x00, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E}}));
  EXPECT_TRUE(desk_.boxes.empty());
}

TEST_F(MacQueryTest, UpgradeQueryWithMissingScriptShowsBothBoxes) {
  QueryUpgradeMac(state_, desk_, log_);
  // The missing script gives its own box, naming it without a path, and then the query's box;
  // UpgradeMac keeps the fixture's kTestMac.
  EXPECT_EQ(desk_.boxes, (std::vector<RecordedBox>{ErrorBox("Err: Can't find query_address.bat"),
                                                   ErrorBox("Can't query MAC address.")}));
  EXPECT_EQ(memo_, (Lines{"query target's MAC address :", kQueryErr}));
  EXPECT_EQ(state_.UpgradeMac, kTestMac);
}

class NoKernelMacQueryTest : public KernelTest {
 protected:
  // The home folder here has no Kernel folder.
  NoKernelMacQueryTest() : KernelTest(/*with_kernel=*/false) {}
};

TEST_F(NoKernelMacQueryTest, LogsTheFolderAndShowsTheBox) {
  QueryUpgradeMac(state_, desk_, log_);
  EXPECT_EQ(memo_,
            (Lines{"query target's MAC address :", "Err: Can't change dir to " + home_.kernel()}));
  // Failing to enter Kernel shows only the query's box, not a missing-script box.
  EXPECT_EQ(desk_.boxes, std::vector<RecordedBox>{ErrorBox("Can't query MAC address.")});
  EXPECT_EQ(CurrentDir(), home_.path());
}

}  // namespace
