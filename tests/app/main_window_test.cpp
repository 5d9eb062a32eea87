// SPDX-License-Identifier: GPL-3.0-or-later
// The real main window: caption, controls, tab order, key chords, exit, address stepping and the
// interface panels.
#include <gmock/gmock.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "window_fixture.h"

namespace {

using testing::ElementsAre;

// Besides the caption, Open alone must already make the home directory in the form's state equal
// the fixture's home path, leave the Upgrade sheet current with the Diagnostic tab visible, and
// start Timer1 ticking once a second, all without the form being shown.
TEST_F(WindowTest, CaptionNamesVersionAndKitAndHomeIsTheWorkingDirectory) {
  Open();
  EXPECT_EQ(form->windowTitle().toStdString(),
            "VOR Firmware Upgrade Utility Version 2.7.3RC5 (Coax_4-20_1.0)");
  EXPECT_EQ(form->State().HomeDir, home->path());
  auto* pages = Find<QTabWidget>("PageControl1");
  EXPECT_EQ(pages->currentWidget()->objectName(), "UpgradeSheet");
  EXPECT_EQ(pages->tabText(0), "Upgrade");
  EXPECT_EQ(pages->tabText(1), "Diagnostic");
  EXPECT_TRUE(pages->isTabVisible(1));
  EXPECT_TRUE(form->Timer1()->isActive());
  EXPECT_EQ(form->Timer1()->interval(), 1000);
}

// One expected line edit: its initial text, its length limit, whether it is read-only and its
// tooltip, where an empty tip means the edit carries no tooltip at all.
struct EditCase {
  const char* name;
  const char* text;
  int max_length;  // QLineEdit's default is 32767
  bool read_only;
  const char* tip;
};

// The MAC byte fields start from preset bytes and take at most two characters, the diagnostic
// result fields are read-only with hover hints, and DiagPEEdit and PEEdit keep QLineEdit's
// unlimited default length.
TEST_F(WindowTest, EditsCarryTheirTextsLimitsAndHints) {
  Open();
  const EditCase cases[] = {
      {"Amac1", "00", 2, false, ""},
      {"Amac2", "01", 2, false, ""},
      {"Amac3", "40", 2, false, ""},
      {"Amac6", "00", 2, false, ""},
      {"Lmac1", "00", 2, false, ""},
      {"Lmac3", "40", 2, false, ""},
      {"Rmac2", "01", 2, false, ""},
      {"Rmac6", "00", 2, false, ""},
      {"DiagPEEdit", "255", 32767, false, ""},
      {"SNREdit", "", 5, true, "Signal to Noise Ratio"},
      {"PEREdit", "", 5, true, "Packet Error Rate"},
      {"PEEdit", "", 32767, true, "Tx Payload Encoding(Baud rate/Bits per Baud/Spectral Mask)"},
  };
  // Each expectation streams the control's name, so a failure says which edit differs instead of
  // only which property.
  for (const EditCase& c : cases) {
    auto* edit = Find<QLineEdit>(c.name);
    EXPECT_EQ(edit->text().toStdString(), c.text) << c.name;
    EXPECT_EQ(edit->maxLength(), c.max_length) << c.name;
    EXPECT_EQ(edit->isReadOnly(), c.read_only) << c.name;
    EXPECT_EQ(edit->toolTip().toStdString(), c.tip) << c.name;
  }
}

// Because Amac4 has a limit of 2, QLineEdit drops the third key press instead of replacing text,
// so typing ABC into the cleared field leaves AB.
TEST_F(WindowTest, ATypedThirdCharacterIsRefused) {
  Open();
  auto* field = Find<QLineEdit>("Amac4");
  field->clear();
  QTest::keyClicks(field, "ABC");
  EXPECT_EQ(field->text(), "AB");
}

// One expected button: its caption and tooltip, with an empty tip meaning no tooltip is set.
struct ButtonCase {
  const char* name;
  const char* text;
  const char* tip;
};

// Texts are compared exactly, so trailing spaces in labels such as Label1 and Label2 and the
// double space inside the DiagMacQueryBtn tip all matter; both ExitBtn and Button14 read Exit.
TEST_F(WindowTest, ButtonsAndLabelsCarryTheirTexts) {
  Open();
  const ButtonCase buttons[] = {
      {"UpgradeMacQueryBtn", "query", "Query target's MAC. Don't support v1.2d or earlier"},
      {"DiagMacQueryBtn", "query",
       "query the MACs of A target and B target.  Don't support v1.2d or earlier"},
      {"DownloadBtn", "Download", "start to download"},
      {"VersionBtn", "Get Version", "get target's current version"},
      {"DiagBtn", "Diagnose", "start to diagnose"},
      {"ExitBtn", "Exit", ""},
      {"Button14", "Exit", ""},
      {"Amac4Inc", "+", ""},
      {"Rmac6Dec", "-", ""},
  };
  for (const ButtonCase& c : buttons) {
    EXPECT_EQ(Button(c.name)->text().toStdString(), c.text) << c.name;
    EXPECT_EQ(Button(c.name)->toolTip().toStdString(), c.tip) << c.name;
  }
  const std::pair<const char*, const char*> labels[] = {
      {"Label1", "Target's MAC "},
      {"Label2", "Interface "},
      {"Label3", "Upgrade Log"},
      {"Label4", "Interface Status : "},
      {"Label5", "A Target (Local) MAC "},
      {"Label7", "PC Interface "},
      {"Label8", "Interface Status : "},
      {"Label9", "B Target (Remote) MAC"},
      {"Label10", "Local PC --->A Target(Local)---------HPNA line-------->B Target(Remote)"},
      {"Label13", "Diagnostic Result :"},
      {"Label14", "PE :"},
      {"Label15", "Topology:"},
      {"Label11", "SNR"},
      {"Label12", "PER"},
      {"PELab", "PE"},
  };
  for (const auto& [name, text] : labels) {
    EXPECT_EQ(Find<QLabel>(name)->text().toStdString(), text) << name;
  }
  // The group box, the diagnostic log's tooltip and the two hint memos are checked after the
  // loops; the memos differ only in bridge versus switch and keep their trailing spaces before
  // each line break.
  EXPECT_EQ(Find<QGroupBox>("PEGroupBox")->title(), "Set Diagnostic PE");
  EXPECT_EQ(Find<QPlainTextEdit>("DiagLogMemo")->toolTip(), "Diagnostic Log");
  EXPECT_EQ(Find<QPlainTextEdit>("UpgradeStatusMemo")->toPlainText().toStdString(),
            "This interface uses DHCP, and it needs \nabout 1 minute to get ready after you \n"
            "connect the HPNA bridge with PC.");
  EXPECT_EQ(Find<QPlainTextEdit>("MemoDiag")->toPlainText().toStdString(),
            "This interface uses DHCP, and it needs \nabout 1 minute to get ready after you \n"
            "connect the HPNA switch with PC.");
}

// isHidden reads each widget's own hidden flag, so it works on a form that was never shown, where
// isVisible would be false for every control.
TEST_F(WindowTest, HiddenControlsStartHidden) {
  Open();
  for (const char* name : {"PEGroupBox", "UpgradeStatusMemo", "MemoDiag"}) {
    EXPECT_TRUE(Find<QWidget>(name)->isHidden()) << name;
  }
}

// Only the relative order of the listed controls is checked; any other widget in the focus chain
// is passed over.
TEST_F(WindowTest, TabOrderFollowsTheForm) {
  Open();
  const std::vector<std::string> expected = {"IFSelectUpgrade",
                                             "Amac1",
                                             "Amac2",
                                             "Amac3",
                                             "Amac4",
                                             "Amac5",
                                             "Amac6",
                                             "DownloadBtn",
                                             "ExitBtn",
                                             "UpgradeLogMemo",
                                             "Amac4Inc",
                                             "Amac4Dec",
                                             "Amac5Inc",
                                             "Amac5Dec",
                                             "Amac6Inc",
                                             "Amac6Dec",
                                             "UpgradeStatusMemo",
                                             "VersionBtn",
                                             "UpgradeMacQueryBtn",
                                             "IFSelectDiag",
                                             "Lmac4",
                                             "Lmac5",
                                             "Lmac6",
                                             "Rmac4",
                                             "Rmac5",
                                             "Rmac6",
                                             "Lmac1",
                                             "Lmac2",
                                             "Lmac3",
                                             "Rmac1",
                                             "Lmac4Inc",
                                             "Lmac4Dec",
                                             "Lmac5Inc",
                                             "Lmac5Dec",
                                             "Lmac6Inc",
                                             "Lmac6Dec",
                                             "Rmac2",
                                             "Rmac3",
                                             "Rmac4Inc",
                                             "Rmac4Dec",
                                             "Rmac5Inc",
                                             "Rmac5Dec",
                                             "Rmac6Inc",
                                             "Rmac6Dec",
                                             "DiagBtn",
                                             "Button14",
                                             "SNREdit",
                                             "PEREdit",
                                             "DiagPEEdit",
                                             "MemoDiag",
                                             "PEEdit",
                                             "DiagMacQueryBtn",
                                             "DiagLogMemo"};
  // The focus chain, restricted to the controls named above, visits them in this order.
  std::vector<std::string> chain;
  // The walk starts at the first listed control and follows nextInFocusChain, keeping a name only
  // if it appears in the expected list.
  QWidget* start = Find<QWidget>("IFSelectUpgrade");
  QWidget* w = start;
  do {
    const std::string name = w->objectName().toStdString();
    if (std::find(expected.begin(), expected.end(), name) != expected.end()) chain.push_back(name);
    w = w->nextInFocusChain();
  } while (w != start && chain.size() < expected.size());
  EXPECT_EQ(chain, expected);
}

// One key press sent to PEEdit, and whether it must unhide PEGroupBox.
struct ChordCase {
  Qt::KeyboardModifiers modifiers;
  Qt::Key key;
  bool reveals;
};

// Open runs again for every case, so a group revealed by one case cannot make a later case pass;
// dropping any one of Ctrl, Alt or Shift, or pressing O instead of P, must leave the group hidden.
TEST_F(WindowTest, OnlyTheFullChordRevealsThePeGroup) {
  const ChordCase cases[] = {
      {Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, Qt::Key_P, true},
      {Qt::ControlModifier | Qt::AltModifier, Qt::Key_P, false},
      {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_P, false},
      {Qt::AltModifier | Qt::ShiftModifier, Qt::Key_P, false},
      {Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, Qt::Key_O, false},
  };
  for (const ChordCase& c : cases) {
    Open();
    QTest::keyClick(Find<QLineEdit>("PEEdit"), c.key, c.modifiers);
    // The modifiers are printed as an int so a failure shows which combination was sent.
    EXPECT_EQ(!Find<QGroupBox>("PEGroupBox")->isHidden(), c.reveals)
        << int(c.modifiers) << " " << c.key;
  }
}

// Qt stacks later children of a parent above earlier ones, so a higher index than DiagLogMemo's
// means the revealed group is drawn over the log rather than under it.
TEST_F(WindowTest, RevealedPeGroupLiesInFrontOfTheDiagnosticLog) {
  Open();
  QTest::keyClick(Find<QLineEdit>("PEEdit"), Qt::Key_P,
                  Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  QWidget* group = Find<QWidget>("PEGroupBox");
  const QObjectList& siblings = group->parentWidget()->children();
  EXPECT_GT(siblings.indexOf(group), siblings.indexOf(Find<QWidget>("DiagLogMemo")));
}

// The cursor is moved to the end first so that a later plain p is appended and the text can be
// compared with opening plus p.
TEST_F(WindowTest, LogChordKeepsTheDiagnosticTabAndLeavesOtherKeysToTheMemo) {
  Open();
  auto* memo = Find<QPlainTextEdit>("UpgradeLogMemo");
  const QString opening = memo->toPlainText();
  memo->moveCursor(QTextCursor::End);
  // The chord is sent to the upgrade log memo itself, not to PEEdit, to show that the memo neither
  // types it nor hides the Diagnostic tab.
  QTest::keyClick(memo, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_TRUE(Find<QTabWidget>("PageControl1")->isTabVisible(1));
  EXPECT_EQ(memo->toPlainText(), opening);  // the chord is consumed
  QTest::keyClicks(memo, "p");
  EXPECT_EQ(memo->toPlainText(), opening + "p");  // anything else is typed as usual
}

// With tabChangesFocus set, Tab moves focus out of each memo instead of inserting a tab character,
// which the tab order walk above relies on.
TEST_F(WindowTest, TabLeavesTheLogsInsteadOfTypingIntoThem) {
  Open();
  for (const char* name : {"UpgradeLogMemo", "DiagLogMemo", "UpgradeStatusMemo", "MemoDiag"}) {
    EXPECT_TRUE(Find<QPlainTextEdit>(name)->tabChangesFocus()) << name;
  }
}

// Each exit button gets a fresh, exposed form; clicking it must both hide the window and stop
// Timer1, and the close box path via close must hide it too.
TEST_F(WindowTest, ExitButtonsAndCloseBoxCloseTheWindow) {
  for (const char* exit : {"ExitBtn", "Button14"}) {
    Open();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    Click(exit);
    EXPECT_FALSE(form->isVisible()) << exit;
    EXPECT_FALSE(form->Timer1()->isActive());
  }
  Open();
  form->show();
  form->close();
  EXPECT_FALSE(form->isVisible());
}

// Stepping treats a field as one hex byte that wraps without carrying: FF plus one gives 00 while
// Amac5 stays 3c, 00 minus one gives FF, and 0a plus one is written back as uppercase 0B; none of
// this may raise a message box.
TEST_F(WindowTest, SteppingButtonsWrapWithinTheirByte) {
  Open();
  Find<QLineEdit>("Amac5")->setText("3c");
  Find<QLineEdit>("Amac6")->setText("FF");
  Click("Amac6Inc");
  EXPECT_EQ(Find<QLineEdit>("Amac6")->text(), "00");
  EXPECT_EQ(Find<QLineEdit>("Amac5")->text(), "3c");
  Click("Amac6Dec");
  EXPECT_EQ(Find<QLineEdit>("Amac6")->text(), "FF");
  Find<QLineEdit>("Rmac4")->setText("0a");
  Click("Rmac4Inc");
  EXPECT_EQ(Find<QLineEdit>("Rmac4")->text(), "0B");
  Find<QLineEdit>("Lmac5")->setText("00");
  Click("Lmac5Dec");
  EXPECT_EQ(Find<QLineEdit>("Lmac5")->text(), "FF");
  EXPECT_TRUE(desk.boxes.empty());
}

// The field text is prefixed with 0x before conversion, so an empty field becomes 0x and G becomes
// 0xG; both fail, the error box quotes that prefixed text, and the field keeps what it had.
TEST_F(WindowTest, SteppingAFieldThatDoesNotConvertShowsTheErrorAndKeepsTheField) {
  Open();
  Find<QLineEdit>("Lmac6")->setText("");
  Click("Lmac6Inc");
  Find<QLineEdit>("Amac4")->setText("G");
  Click("Amac4Dec");
  EXPECT_EQ(Find<QLineEdit>("Lmac6")->text(), "");
  EXPECT_EQ(Find<QLineEdit>("Amac4")->text(), "G");
  ASSERT_EQ(desk.boxes.size(), 2u);
  EXPECT_EQ(desk.boxes[0].text, "'0x' is not a valid integer value");
  EXPECT_EQ(desk.boxes[1].text, "'0xG' is not a valid integer value");
  EXPECT_EQ(desk.boxes[0].style, RecordedBox::Style::kError);
}

// --- interfaces ---------------------------------------------------------------------------------

struct PanelCase {
  bool dhcp;
  const char* ip;
  const char* caption;
  // Expected background of both status panels: red when not ready, cyan when ready.
  QColor colour;
  bool ready;
  // Whether the two DHCP hint memos must be shown.
  bool hint;
};

TEST_F(WindowTest, PanelsButtonsAndHintsFollowTheAdapter) {
  const PanelCase cases[] = {
      {true, "0.0.0.0", " <dynamic IP>:   ----  Not Ready", QColor(255, 0, 0), false, true},
      {true, "198.51.100.9", " <dynamic IP>: 198.51.100.9", QColor(0, 255, 255), true, false},
      {false, "0.0.0.0", " <fixed IP>:   ----  Not Ready", QColor(255, 0, 0), false, false},
      {false, "198.51.100.9", " <fixed IP>: 198.51.100.9", QColor(0, 255, 255), true, false},
  };
  for (const PanelCase& c : cases) {
    // The device list and adapter table are matched by the name eth0, and a fresh Open after each
    // change makes the form read them anew.
    devices.list = std::vector<CaptureDevice>{{"eth0", std::nullopt, ""}};
    adapters.table = std::vector<AdapterRecord>{{"eth0", c.dhcp, c.ip}};
    Open();
    for (const char* panel : {"IFStatusUpgrade", "IFStatusDiag"}) {
      auto* label = Find<QLabel>(panel);
      EXPECT_EQ(label->text().toStdString(), c.caption) << panel;
      EXPECT_EQ(label->palette().color(QPalette::Window), c.colour) << c.caption;
    }
    for (const char* name :
         {"DownloadBtn", "VersionBtn", "UpgradeMacQueryBtn", "DiagBtn", "DiagMacQueryBtn"}) {
      EXPECT_EQ(Button(name)->isEnabled(), c.ready) << name << " " << c.caption;
    }
    EXPECT_EQ(!Find<QWidget>("UpgradeStatusMemo")->isHidden(), c.hint) << c.caption;
    EXPECT_EQ(!Find<QWidget>("MemoDiag")->isHidden(), c.hint) << c.caption;
  }
}

// The lease arrives only after Open; with a one second interval, waiting up to 2500 ms covers at
// least one tick, after which the buttons enable, the hint hides, the caption changes and the
// form's state holds the new address.
TEST_F(WindowTest, TimerFollowsALeaseArriving) {
  devices.list = std::vector<CaptureDevice>{{"eth0", std::nullopt, ""}};
  adapters.table = std::vector<AdapterRecord>{{"eth0", true, "0.0.0.0"}};
  Open();
  EXPECT_FALSE(Button("DownloadBtn")->isEnabled());
  adapters.table = std::vector<AdapterRecord>{{"eth0", true, "198.51.100.9"}};
  QSignalSpy ticks(form->Timer1(), &QTimer::timeout);
  ASSERT_TRUE(ticks.wait(2500));
  EXPECT_TRUE(Button("DownloadBtn")->isEnabled());
  EXPECT_TRUE(Button("DiagBtn")->isEnabled());
  EXPECT_TRUE(Find<QWidget>("UpgradeStatusMemo")->isHidden());
  EXPECT_EQ(Find<QLabel>("IFStatusDiag")->text(), " <dynamic IP>: 198.51.100.9");
  EXPECT_EQ(form->State().Interfaces[0].IpAddress, "198.51.100.9");
}

// Of the three devices, any is not listed and the numbering stays contiguous, while wlan0 is shown
// by its description Wireless rather than its name.
TEST_F(WindowTest, ListsAreNumberedAndBothStartOnTheFirstDevice) {
  devices.list = std::vector<CaptureDevice>{{"eth0", std::nullopt, ""},
                                            {"any", std::nullopt, ""},
                                            {"wlan0", std::string("Wireless"), ""}};
  adapters.table = std::vector<AdapterRecord>{{"eth0", false, "198.51.100.2"},
                                              {"wlan0", true, "0.0.0.0"}};
  Open();
  for (const char* name : {"IFSelectUpgrade", "IFSelectDiag"}) {
    auto* list = Find<QComboBox>(name);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(0), "1: eth0");
    EXPECT_EQ(list->itemText(1), "2: Wireless");
    EXPECT_EQ(list->currentIndex(), 0);
  }
  // Two calls show that each list asked for the devices itself instead of sharing one enumeration.
  EXPECT_EQ(devices.calls, 2);  // enumerated afresh for each list
}

// usb0 loses its adapter only after Open, so choosing it on the Diagnostic list must show no
// adapter and disable that tab's actions, while the upgrade list still on eth0 stays enabled.
TEST_F(WindowTest, ChoosingADeviceWithoutAdapterShowsNotReadyAndDisablesTheTab) {
  devices.list = std::vector<CaptureDevice>{{"eth0", std::nullopt, ""}, {"usb0", std::nullopt, ""}};
  adapters.table = std::vector<AdapterRecord>{{"eth0", false, "198.51.100.2"},
                                              {"usb0", false, "198.51.100.3"}};
  Open();
  adapters.table = std::vector<AdapterRecord>{{"eth0", false, "198.51.100.2"}};  // usb0 pulled
  auto* list = Find<QComboBox>("IFSelectDiag");
  list->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, which fires only on a user's choice, so the test
  // emits it by hand.
  emit list->activated(1);
  EXPECT_EQ(Find<QLabel>("IFStatusDiag")->text(), " <no adapter>:   ----  Not Ready");
  EXPECT_FALSE(Button("DiagBtn")->isEnabled());
  EXPECT_TRUE(Button("DownloadBtn")->isEnabled());
}

// With no device list set up, both lists stay empty, the status caption is blank, every action
// button is disabled, no box appears, and ExitBtn still closes the window.
TEST_F(WindowTest, NoCaptureDeviceLeavesEverythingEmptyAndExitWorks) {
  Open();
  form->show();
  for (const char* name : {"IFSelectUpgrade", "IFSelectDiag"}) {
    EXPECT_EQ(Find<QComboBox>(name)->count(), 0);
  }
  EXPECT_EQ(Find<QLabel>("IFStatusUpgrade")->text(), "");
  for (const char* name :
       {"DownloadBtn", "VersionBtn", "UpgradeMacQueryBtn", "DiagBtn", "DiagMacQueryBtn"}) {
    EXPECT_FALSE(Button(name)->isEnabled()) << name;
  }
  EXPECT_TRUE(Find<QWidget>("MemoDiag")->isHidden());
  EXPECT_TRUE(desk.boxes.empty());
  Click("ExitBtn");
  EXPECT_FALSE(form->isVisible());
}

// A failing enumeration shows the same error once per list, matching the one enumeration per list
// counted above, and the window still opens with its actions disabled.
TEST_F(WindowTest, FailingDeviceListShowsItsBoxForEachListAndTheWindowComesUp) {
  devices.list = std::nullopt;
  Open();
  EXPECT_THAT(desk.boxes,
              ElementsAre(ErrorBox("pcap_findalldevs error: Can't get the NIC information"),
                          ErrorBox("pcap_findalldevs error: Can't get the NIC information")));
  EXPECT_FALSE(Button("DownloadBtn")->isEnabled());
}

// Timer1Timer is called directly so each tick runs at once; two failing ticks give one box, a
// success re-enables Download, and the next failure starts a new streak and reports again, making
// two boxes in all.
TEST_F(WindowTest, FailingAdapterTableReportsOncePerStreak) {
  UseReadyInterface();
  adapters.table = std::nullopt;
  Open();
  form->Timer1Timer();
  form->Timer1Timer();
  EXPECT_THAT(desk.boxes, ElementsAre(ErrorBox("Call to WINAPI GetAdaptersInfo failed.\n")));
  EXPECT_FALSE(Button("DownloadBtn")->isEnabled());
  adapters.table = std::vector<AdapterRecord>{{"eth0", false, "198.51.100.2"}};
  form->Timer1Timer();
  EXPECT_TRUE(Button("DownloadBtn")->isEnabled());
  adapters.table = std::nullopt;
  form->Timer1Timer();
  EXPECT_EQ(desk.boxes.size(), 2u);
}

}  // namespace
