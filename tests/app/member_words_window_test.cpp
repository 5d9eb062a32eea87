// SPDX-License-Identifier: GPL-3.0-or-later
// The members each button runs and the words each receives, against the table the command
// line's tests share (tests/support/member_words.h).
#include <gmock/gmock.h>

#include "support/member_words.h"
#include "window_fixture.h"

namespace {

// Fixture shared by the round over the buttons; it adds only the field filler below.
class MemberWordsWindowTest : public WindowTest {
 protected:
  // Fills fields prefix1 to prefix6 from a dashed address, two characters from every third
  // position: "00-01-40-12-34-5A" gives "00", "01", "40", "12", "34" and "5A".
  void SetFields(const char* prefix, const std::string& dash) {
    for (int i = 0; i < 6; ++i) {
      Find<QLineEdit>((prefix + std::to_string(i + 1)).c_str())
          ->setText(QString::fromStdString(dash.substr(static_cast<std::size_t>(i) * 3, 2)));
    }
  }
};

TEST_F(MemberWordsWindowTest, EachButtonRunsTheTablesMembersWithItsWords) {
  UseReadyInterface();
  const std::pair<MemberAction, const char*> buttons[] = {
      {MemberAction::kUpgradeQuery, "UpgradeMacQueryBtn"},
      {MemberAction::kGetVersion, "VersionBtn"},
      {MemberAction::kDownload, "DownloadBtn"},
      {MemberAction::kDiagQuery, "DiagMacQueryBtn"},
      {MemberAction::kDiagnose, "DiagBtn"},
  };
  // Each button gets a fresh home, recorder and window, so only that button's calls are recorded
  // and compared.
  for (const auto& [action, button] : buttons) {
    form.reset();
    home.reset();  // the old home restores the working directory it found
    home = std::make_unique<TempHome>("home dir");
    // The home path holds a space, and the PE text holds doubled spaces, "%s", "$(...)" and a
    // trailing "%". Any re-splitting or expansion on the way to a member would change its words
    // against the shared table.
    const MemberInputs inputs{home->path(), "198.51.100.2", "00-01-40-12-34-5A",
                              "00-01-40-AB-CD-0B", "5  %s $(touch x) 7%"};
    WriteAnsweringMembers(*home, inputs);
    desk = RecorderDesk();
    Open();
    SetFields("Amac", inputs.a_target);
    SetFields("Lmac", inputs.a_target);
    SetFields("Rmac", inputs.b_target);
    Find<QLineEdit>("DiagPEEdit")->setText(QString::fromStdString(inputs.pe));
    Click(button);
    // The expected calls come from the table the command line's tests use, so both front ends must
    // send the same words.
    EXPECT_EQ(home->Calls(), ExpectedCalls(action, inputs)) << button;
    EXPECT_THAT(desk.boxes, testing::Not(testing::Contains(
                                testing::Field(&RecordedBox::style, RecordedBox::Style::kError))))
        << button;
  }
  form.reset();
}

}  // namespace
