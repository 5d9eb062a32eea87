// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader and a dark or small screen get from the main window: names, descriptions,
// the window's role, the status panels' names, readable fixed colours and the opening place.
#include <gmock/gmock.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPalette>

#include "app/form_style.h"
#include "app/window_place.h"
#include "window_fixture.h"

namespace {

// A widget without an accessible interface yields an empty string, so the name checks fail on it
// instead of dereferencing null.
QString AccessibleText(QWidget* widget, QAccessible::Text what) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face ? face->text(what) : QString();
}

TEST_F(WindowTest, EveryControlThatTakesTheFocusHasAName) {
  Open();
  int focusable = 0;
  // Every child of the form is checked, not only the listed controls.
  for (QWidget* w : form->findChildren<QWidget*>()) {
    if (w->focusPolicy() == Qt::NoFocus) continue;
    ++focusable;
    // Trimmed, so a name of only spaces fails too; the message names the widget and its class.
    EXPECT_FALSE(AccessibleText(w, QAccessible::Name).trimmed().isEmpty())
        << w->objectName().toStdString() << " (" << w->metaObject()->className() << ")";
  }
  // The lower bound keeps the loop from passing when it finds few or no focusable children.
  EXPECT_GE(focusable, 50);
}

TEST_F(WindowTest, ControlsSayWhatTheyAre) {
  Open();
  struct Case {
    const char* control;
    const char* name;
    const char* description;  // the hint where there is one
  };
  // An empty description expects none; each step button is named for its action and described by
  // the field it steps.
  const Case cases[] = {
      {"Amac1", "A target MAC, byte 1", ""},
      {"Amac4", "A target MAC, byte 4", ""},
      {"Amac4Inc", "Increase byte 4", "A target MAC, byte 4"},
      {"Amac6Dec", "Decrease byte 6", "A target MAC, byte 6"},
      {"Lmac5", "A target MAC, byte 5", ""},
      {"Lmac5Dec", "Decrease A target byte 5", "A target MAC, byte 5"},
      {"Rmac2", "B target MAC, byte 2", ""},
      {"Rmac4Inc", "Increase B target byte 4", "B target MAC, byte 4"},
      {"UpgradeLogMemo", "Upgrade log", ""},
      {"DiagLogMemo", "Diagnostic log", "Diagnostic Log"},
      {"SNREdit", "Signal to noise ratio", "Signal to Noise Ratio"},
      {"PEREdit", "Packet error rate", "Packet Error Rate"},
      {"PEEdit", "Tx payload encoding",
       "Tx Payload Encoding(Baud rate/Bits per Baud/Spectral Mask)"},
      {"UpgradeMacQueryBtn", "Query the target's MAC",
       "Query target's MAC. Don't support v1.2d or earlier"},
      {"DownloadBtn", "Download", "start to download"},
      {"IFSelectUpgrade", "Interface", ""},
      {"IFSelectDiag", "PC interface", ""},
      {"IFStatusUpgrade", "Interface status: unknown", ""},
  };
  for (const Case& c : cases) {
    QWidget* w = Find<QWidget>(c.control);
    EXPECT_EQ(AccessibleText(w, QAccessible::Name).toStdString(), c.name) << c.control;
    EXPECT_EQ(AccessibleText(w, QAccessible::Description).toStdString(), c.description)
        << c.control;
  }
  // The visible texts stay as designed.
  EXPECT_EQ(Button("Amac4Inc")->text(), "+");
  EXPECT_EQ(Button("UpgradeMacQueryBtn")->text(), "query");
}

TEST_F(WindowTest, TheMainWindowIsAFrame) {
  Open();
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(form.get());
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->role(), QAccessible::Window);
}

TEST_F(WindowTest, StatusPanelNamesTheInterfaceState) {
  UseReadyInterface();
  Open();
  const QString name = AccessibleText(Find<QLabel>("IFStatusUpgrade"), QAccessible::Name);
  // Only the start of the name is fixed here; the second check requires both status panels to
  // carry the same name.
  EXPECT_TRUE(name.startsWith("Interface status: <fixed IP>:")) << name.toStdString();
  EXPECT_EQ(name, AccessibleText(Find<QLabel>("IFStatusDiag"), QAccessible::Name));
}

// Runs the window under an application palette, restoring the previous one afterwards.
class PaletteTest : public WindowTest {
 protected:
  // The palette in force at construction is put back on destruction, so a palette set by one test
  // does not carry into the next.
  PaletteTest() : saved_(QApplication::palette()) {}
  ~PaletteTest() override { QApplication::setPalette(saved_); }
  // Light text on dark window, button and base colours, with a grey for disabled button text.
  static QPalette Dark() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2a, 0x2a, 0x2a));
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    return p;
  }

  QPalette saved_;  // the platform's own, light palette
};

// Under the dark palette each fixed colour must reach kMinContrast on its own background, keep the
// designed hue within 2 degrees and differ from the designed colour; under the saved palette it
// must be exactly the designed colour.
TEST_F(PaletteTest, FixedColoursReadOnADarkPaletteAndStayExactOnALightOne) {
  struct Case {
    const char* control;
    QPalette::ColorRole text;
    QPalette::ColorRole background;
    QColor designed;
  };
  const Case cases[] = {
      {"UpgradeMacQueryBtn", QPalette::ButtonText, QPalette::Button, QColor(0, 0, 255)},
      {"DiagMacQueryBtn", QPalette::ButtonText, QPalette::Button, QColor(0, 0, 255)},
      {"Label10", QPalette::WindowText, QPalette::Window, QColor(0, 0, 255)},
      {"UpgradeStatusMemo", QPalette::Text, QPalette::Base, QColor(255, 0, 0)},
  };
  QApplication::setPalette(Dark());
  Open();
  for (const Case& c : cases) {
    const QPalette p = Find<QWidget>(c.control)->palette();
    const QColor text = p.color(QPalette::Active, c.text);
    EXPECT_GE(ContrastRatio(text, p.color(QPalette::Active, c.background)), kMinContrast)
        << c.control;
    EXPECT_NEAR(text.hslHue(), c.designed.hslHue(), 2) << c.control;
    // Shows the colour was adjusted for the dark background rather than kept as designed.
    EXPECT_NE(text, c.designed) << c.control;
  }
  // The form is destroyed so the second Open builds a window under the restored palette.
  form.reset();

  QApplication::setPalette(saved_);
  Open();
  for (const Case& c : cases) {
    EXPECT_EQ(Find<QWidget>(c.control)->palette().color(QPalette::Active, c.text), c.designed)
        << c.control;
  }
}

TEST_F(PaletteTest, ADisabledQueryButtonLooksLikeTheOtherDisabledButtons) {
  QApplication::setPalette(Dark());
  Open();  // no interface: every action button is disabled
  QPushButton* query = Button("UpgradeMacQueryBtn");
  QPushButton* download = Button("DownloadBtn");
  ASSERT_FALSE(query->isEnabled());
  ASSERT_FALSE(download->isEnabled());
  // Both buttons, disabled, must use the same disabled button-text colour.
  EXPECT_EQ(query->palette().color(QPalette::Disabled, QPalette::ButtonText),
            download->palette().color(QPalette::Disabled, QPalette::ButtonText));
}

// Each case traces the clamp: 910x484 area, frame 579x456 at y 129 ends at 585, past 484, so y
// becomes 484 - 456 = 28; width 600 puts x at 600 - 579 = 21; a left panel at 120 lifts x from 106
// to 120; a frame larger than the area in both directions goes to the area's top-left corner.
TEST(WindowPlace, MovedOnlyAsFarAsNeeded) {
  struct Case {
    QPoint wanted;
    QSize frame;
    QRect available;
    QPoint expected;
  };
  const Case cases[] = {
      // Fits: the designed place.
      {{106, 129}, {579, 456}, {0, 0, 1024, 768}, {106, 129}},
      // 1366x768 at 150%: 910x512 with a 28-pixel panel at the bottom.
      {{106, 129}, {579, 456}, {0, 0, 910, 484}, {106, 28}},
      // A panel on the left and the top.
      {{106, 129}, {579, 456}, {120, 30, 1246, 738}, {120, 129}},
      // Too narrow on the right.
      {{106, 129}, {579, 456}, {0, 0, 600, 768}, {21, 129}},
      // Larger than the area: its top-left corner stays visible.
      {{106, 129}, {579, 456}, {0, 0, 500, 400}, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FittedPosition(c.wanted, c.frame, c.available), c.expected)
        << c.available.width() << "x" << c.available.height();
  }
}

}  // namespace
