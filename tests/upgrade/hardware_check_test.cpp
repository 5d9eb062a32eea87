// SPDX-License-Identifier: GPL-3.0-or-later
// The hardware configuration check: the field rule, the scan and the warning.
#include "upgrade/hardware_check.h"

#include "bridge/kernel_fixture.h"
#include "support/param_name.h"

namespace {

constexpr char kWarningCaption[] = "Warning: hardware configuration doesn't match";

// The kit's configuration is fixed in the text, and the target follows "=" with no blank between
// them. For example, "Coax" gives "...configuration =Coax ?", and an empty target leaves "="
// directly before " ?".
std::string WarningText(const std::string& target) {
  return "Download the new firmware with hardware configuration = Coax_4-20_1.0 into the target "
         "which hardware configuration =" +
         target + " ?";
}

// One scan case: `name` labels the instance through ParamName, `line` is the input, and `config`
// is the expected result.
struct HardwareLine {
  const char* name;
  const char* line;
  const char* config;
};

class TargetHardwareConfigTest : public testing::TestWithParam<HardwareLine> {};

TEST_P(TargetHardwareConfigTest, CutsAndScansTheField) {
  EXPECT_EQ(TargetHardwareConfig(GetParam().line), GetParam().config);
}

// The expected values show the rule. The text between "hw=" and the first "pin=" after it splits
// on blanks and tabs. When it reads as word, word, "#", word, the three words are joined by
// underscores. Otherwise only the first word is kept. A line with no later "pin=" gives an empty
// configuration.
INSTANTIATE_TEST_SUITE_P(
    Lines, TargetHardwareConfigTest,
    testing::Values(
        HardwareLine{"kit", "hw=Coax 4-20 #1.0 pin=0", "Coax_4-20_1.0"},
        HardwareLine{"capitals", "hw=COAX 4-20 #1.0 pin=0", "COAX_4-20_1.0"},
        HardwareLine{"one_word", "hw=Coax_4-20_1.0 pin=0", "Coax_4-20_1.0"},
        HardwareLine{"text_after_third", "hw=Coax 4-20 #1.0 rev2 pin=0", "Coax_4-20_1.0"},
        HardwareLine{"no_hash", "hw=Coax 4-20 1.0 pin=0", "Coax"},
        HardwareLine{"hash_inside_second", "hw=Coax 4-20#1.0 pin=0", "Coax"},
        HardwareLine{"hash_without_third", "hw=Coax 4-20 # pin=0", "Coax"},
        HardwareLine{"blanks_and_tabs", "id=7 hw= Coax\t4-20  #\t1.0 pin=0 x=1\n", "Coax_4-20_1.0"},
        // Without "hw=" the field starts at the third character of the line.
        HardwareLine{"no_hw", "xxCoax 4-20 #1.0 pin=0", "Coax_4-20_1.0"},
        HardwareLine{"no_hw_short", "ab pin=0", ""},
        HardwareLine{"no_pin", "hw=Coax 4-20 #1.0\n", ""},
        HardwareLine{"pin_before_hw", "x pin=0 hw=Coax 4-20 #1.0", ""},
        HardwareLine{"pin_inside_hw", "hw=Coax pin=0 hw=X", "Coax"},
        HardwareLine{"only_blanks", "hw=  \t  pin=0", ""},
        HardwareLine{"empty_field", "hw= pin=0", ""}, HardwareLine{"empty_line", "", ""}),
    ParamName());

using HardwareCheckTest = KernelTest;

// COAX_4-20_1.0 passes against the kit's Coax_4-20_1.0, so the comparison ignores letter case.
// Only the file's first line is stored in DevInfo, newline included.
TEST_F(HardwareCheckTest, MatchingLinePassesSilently) {
  Member("get_devinf.bat", 0, {{"get_devinf.tmp", "id=1 hw=COAX 4-20 #1.0 pin=0\nhw=x pin=0\n"}});

  EXPECT_TRUE(CheckHardwareConfig(state_, desk_, kTestMacText));

  EXPECT_TRUE(desk_.boxes.empty());
  EXPECT_EQ(home_.Calls(), Lines{ScriptCall("get_devinf.bat")});
  EXPECT_EQ(state_.DevInfo, "id=1 hw=COAX 4-20 #1.0 pin=0\n");
  EXPECT_EQ(CurrentDir(), home_.path());
}

// One mismatch case: `file` is what get_devinf.bat leaves, `target` is the configuration the
// question names, and `answer` is what the person clicks.
struct WarningCase {
  const char* name;
  const char* file;
  const char* target;
  bool answer;
};

class HardwareWarningTest : public KernelTest, public testing::WithParamInterface<WarningCase> {};

TEST_P(HardwareWarningTest, UserDecidesOnMismatch) {
  const WarningCase& c = GetParam();
  // Status 3 is not a failure here: the result file is still read and compared.
  Member("get_devinf.bat", 3, {{"get_devinf.tmp", c.file}});
  desk_.answers = {c.answer};

  // On a mismatch the check returns exactly the answer queued on the desk, so a "yes" lets the
  // caller go on.
  EXPECT_EQ(CheckHardwareConfig(state_, desk_, kTestMacText), c.answer);

  // Exactly one question box is shown, with no error box beside it.
  EXPECT_EQ(desk_.boxes,
            std::vector<RecordedBox>{QuestionBox(WarningText(c.target), kWarningCaption)});
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HardwareWarningTest,
    testing::Values(WarningCase{"two_words_yes", "hw=Coax 4-20 1.0 pin=0\n", "Coax", true},
                    WarningCase{"two_words_no", "hw=Coax 4-20 1.0 pin=0\n", "Coax", false},
                    WarningCase{"other_kit", "hw=Phone 4-20 #1.0 pin=0\n", "Phone_4-20_1.0", false},
                    // Only the first line counts, even when a later one would match.
                    WarningCase{"field_on_second_line", "id=1\nhw=Coax 4-20 #1.0 pin=0\n", "",
                                false}),
    ParamName());

TEST_F(HardwareCheckTest, EmptyFileIsCheckedAsAnEmptyLine) {
  // An earlier device's matching line must not stand in for the new, empty result.
  state_.DevInfo = "hw=Coax 4-20 #1.0 pin=0\n";
  Member("get_devinf.bat", 0, {{"get_devinf.tmp", ""}});
  desk_.answers = {false};

  // Even an empty result reaches the question, with an empty target. DevInfo is overwritten with
  // "", and the empty file is also logged.
  EXPECT_FALSE(CheckHardwareConfig(state_, desk_, kTestMacText, log_));

  EXPECT_EQ(state_.DevInfo, "");
  EXPECT_EQ(desk_.boxes, std::vector<RecordedBox>{QuestionBox(WarningText(""), kWarningCaption)});
  EXPECT_EQ(memo_, Lines{"Err: get_devinf.bat (status 0) left an empty " + home_.kernel() +
                         "/get_devinf.tmp."});
}

// Each case returns false without asking the question. Only a script that is absent altogether
// shows a box, and every case leaves exactly one log line.
TEST_F(HardwareCheckTest, FailuresReturnFalseWithoutWarning) {
  struct Case {
    const char* name;
    bool member;
    int status;
    bool file;
    std::vector<RecordedBox> boxes;
    // What the log says, so the caller's box is not the only word on the failure.
    std::string line;
  };
  // The result's full path under Kernel, as the log messages name it.
  const std::string result = home_.kernel() + "/get_devinf.tmp";
  const Case cases[] = {
      {"negative_status",
       true,
       -1,
       true,
       {},
       "Err: get_devinf.bat could not run or failed (status -1)."},
      {"failed_status", true, -105, true, {}, "Err: get_devinf.bat failed (status -105)."},
      {"no_result_file",
       true,
       0,
       false,
       {},
       "Err: get_devinf.bat (status 0) left no readable " + result + "."},
      {"no_result_file_positive",
       true,
       4,
       false,
       {},
       "Err: get_devinf.bat (status 4) left no readable " + result + "."},
      {"missing_script",
       false,
       0,
       false,
       {ErrorBox("Err: Can't find get_devinf.bat")},
       "Err: get_devinf.bat could not run or failed (status -1)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the script each round leaves "missing_script" with no member. The other cases write
    // their own member again.
    std::filesystem::remove(home_.kernel() + "/get_devinf.bat");
    // A stale matching result must not be read either.
    home_.WriteFile("Kernel/get_devinf.tmp", "hw=Coax 4-20 #1.0 pin=0\n");
    if (c.member) {
      std::vector<ResultFile> results;
      if (c.file) results.push_back({"get_devinf.tmp", "hw=Coax 4-20 #1.0 pin=0\n"});
      Member("get_devinf.bat", c.status, results);
    }
    // The fixture lives across the loop, so the boxes and the memo are cleared so each case is
    // checked on its own output.
    desk_.boxes.clear();
    memo_.clear();

    EXPECT_FALSE(CheckHardwareConfig(state_, desk_, kTestMacText, log_));

    EXPECT_EQ(desk_.boxes, c.boxes);
    EXPECT_EQ(memo_, Lines{c.line});
    EXPECT_EQ(CurrentDir(), home_.path());
  }
}

// A directory where get_devinf.tmp belongs is named in its own log line before the usual "no
// readable" line. No box is shown for it.
TEST_F(HardwareCheckTest, DirectoryInPlaceOfTheResultIsNamed) {
  std::filesystem::create_directory(home_.kernel() + "/get_devinf.tmp");
  Member("get_devinf.bat", 0);

  EXPECT_FALSE(CheckHardwareConfig(state_, desk_, kTestMacText, log_));

  const std::string result = home_.kernel() + "/get_devinf.tmp";
  EXPECT_EQ(memo_,
            (Lines{"Err: " + result + " is a directory where a result file belongs; remove it.",
                   "Err: get_devinf.bat (status 0) left no readable " + result + "."}));
  EXPECT_TRUE(desk_.boxes.empty());
}

class NoKernelHardwareCheckTest : public KernelTest {
 protected:
  // The fixture is built without a Kernel folder.
  NoKernelHardwareCheckTest() : KernelTest(/*with_kernel=*/false) {}
};

// Without Kernel the check cannot enter the folder, so it logs that, returns false and runs
// nothing. The current directory is still the home directory afterwards.
TEST_F(NoKernelHardwareCheckTest, SaysTheFolderCouldNotBeEntered) {
  EXPECT_FALSE(CheckHardwareConfig(state_, desk_, kTestMacText, log_));
  EXPECT_TRUE(desk_.boxes.empty());
  EXPECT_EQ(memo_, Lines{"Err: Can't change dir to " + home_.kernel() +
                         ", hardware configuration not read."});
  EXPECT_EQ(CurrentDir(), home_.path());
}

}  // namespace
