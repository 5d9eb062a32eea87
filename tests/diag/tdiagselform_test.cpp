// SPDX-License-Identifier: GPL-3.0-or-later
// The B target selection dialog with real widgets: layout, fonts, texts, and what OK writes.
#include "diag/ui/tdiagselform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "support/recorder_desk.h"

namespace {

// A value unlike either listed station, so the tests can see whether OK wrote to the address.
const MacAddress kUnchanged{{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};

class TDiagSelFormTest : public testing::Test {
 protected:
  // desk_ and selected_ are declared before dialog_, so they are built before the dialog that
  // holds them and outlive it.
  TDiagSelFormTest() : dialog_(nullptr, selected_, desk_) {
    dialog_.AddItem("00:01:40:DE:AD:01");
    dialog_.AddItem("00:01:40:DE:AD:02");
    dialog_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
  }

  // Finds a child by object name and records a failure when it is absent, so later checks can stop
  // on a null.
  template <typename T>
  T* Child(const char* name) {
    T* child = dialog_.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  // The radio buttons inside the group, one for each AddItem, in the order they were added.
  QList<QRadioButton*> Items() {
    return Child<QGroupBox>("RSelGroup")->findChildren<QRadioButton*>();
  }
  void PressKey(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
  // On the indicator: a click beyond the end of the text misses the button.
  static void Choose(QRadioButton* item) {
    // x = 6 falls on the indicator at the left edge, halfway down the button.
    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(6, item->height() / 2));
  }
  void ClickOk() { QTest::mouseClick(Child<QPushButton>("OkBtn"), Qt::LeftButton); }

  RecorderDesk desk_;
  MacAddress selected_ = kUnchanged;
  TDiagSelForm dialog_;
};

struct ControlCase {
  const char* name;
  QRect geometry;
  QString text;
  int pixel_size;
};

// Checks the geometry, font and text of each control by name; the labels are bold at 16 pixels,
// and the button at 13.
TEST_F(TDiagSelFormTest, LayoutTextsAndFonts) {
  EXPECT_EQ(dialog_.windowTitle(), "Select B Target  (Remote)");
  // 469 x 342 with the frame, as the main window's 579 x 428 holds a 571 x 401 client.
  EXPECT_EQ(dialog_.size(), QSize(461, 315));
  EXPECT_EQ(dialog_.pos(), QPoint(192, 114));
  EXPECT_EQ(dialog_.font().family(), "Liberation Sans");
  EXPECT_EQ(dialog_.font().pixelSize(), 11);
  EXPECT_FALSE(dialog_.font().bold());
  EXPECT_TRUE(dialog_.windowFlags() & Qt::WindowCloseButtonHint);
  // A single push button: closing the window is the only way to cancel.
  EXPECT_EQ(dialog_.findChildren<QPushButton*>().size(), 1);  // no Cancel

  const ControlCase kControls[] = {
      {"Label1", {48, 16, 363, 20}, "Multiple B Targets (Remote Targets)  Found !", 16},
      {"RSelGroup", {40, 48, 377, 201}, "Please Select One ", 16},
      {"OkBtn", {184, 264, 75, 25}, "OK", 13},
  };
  for (const ControlCase& c : kControls) {
    SCOPED_TRACE(c.name);
    QWidget* control = Child<QWidget>(c.name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->geometry(), c.geometry);
    EXPECT_EQ(control->font().family(), "Liberation Sans");
    EXPECT_EQ(control->font().pixelSize(), c.pixel_size);
    EXPECT_TRUE(control->font().bold());
    // Takes the text from whichever kind of widget the control is.
    QString text;
    if (auto* label = qobject_cast<QLabel*>(control)) text = label->text();
    if (auto* group = qobject_cast<QGroupBox*>(control)) text = group->title();
    if (auto* button = qobject_cast<QPushButton*>(control)) text = button->text();
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(TDiagSelFormTest, TabOrderStartsWithOk) {
  std::vector<QWidget*> order;
  QWidget* ok = Child<QPushButton>("OkBtn");
  QList<QRadioButton*> items = Items();
  // The focus chain is a ring that returns to the dialog; only OK and the first station are kept,
  // to compare their order.
  for (QWidget* w = dialog_.nextInFocusChain(); w != &dialog_; w = w->nextInFocusChain()) {
    if (w == ok || w == items.value(0)) order.push_back(w);
  }
  EXPECT_EQ(order, (std::vector<QWidget*>{ok, items.value(0)}));
}

TEST_F(TDiagSelFormTest, ItemsInOrderNoneSelected) {
  QList<QRadioButton*> items = Items();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text(), "00:01:40:DE:AD:01");
  EXPECT_EQ(items[1]->text(), "00:01:40:DE:AD:02");
  for (QRadioButton* item : items) EXPECT_FALSE(item->isChecked());
}

// OK with no station checked shows a box, leaves the dialog open, and writes nothing.
TEST_F(TDiagSelFormTest, OkWithoutChoiceKeepsTheDialogOpen) {
  ClickOk();
  EXPECT_EQ(desk_.boxes,
            std::vector<RecordedBox>{ErrorBox("Please select the B target (remote target)")});
  EXPECT_TRUE(dialog_.isVisible());
  EXPECT_EQ(selected_, kUnchanged);
}

// The radio buttons in one group exclude each other, so choosing the second unchecks the first; OK
// then accepts and parses the checked text into bytes.
TEST_F(TDiagSelFormTest, SecondChoiceAndOkFillsTheAddress) {
  QList<QRadioButton*> items = Items();
  ASSERT_EQ(items.size(), 2);
  Choose(items[0]);
  Choose(items[1]);
  EXPECT_FALSE(items[0]->isChecked());
  EXPECT_TRUE(items[1]->isChecked());
  ClickOk();
  EXPECT_TRUE(desk_.boxes.empty());
  EXPECT_FALSE(dialog_.isVisible());
  EXPECT_EQ(dialog_.result(), QDialog::Accepted);
  EXPECT_EQ(selected_, (MacAddress{{0x00, 0x01, 0x40, 0xDE, 0xAD, 0x02}}));
}

// Closing succeeds, but even with a station checked the address is written only by OK.
TEST_F(TDiagSelFormTest, ClosingWithoutOkLeavesTheAddress) {
  Choose(Items().value(0));
  EXPECT_TRUE(Items().value(0)->isChecked());
  EXPECT_TRUE(dialog_.close());
  EXPECT_FALSE(dialog_.isVisible());
  EXPECT_EQ(selected_, kUnchanged);
}

// Focus starts on OK, so Return presses it: first without a choice, which gives the box, then
// after a choice, which accepts.
TEST_F(TDiagSelFormTest, KeyboardStartsOnOkAndReturnPressesIt) {
  dialog_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog_));
  EXPECT_EQ(QApplication::focusWidget(), Child<QPushButton>("OkBtn"));
  PressKey(Qt::Key_Return);
  EXPECT_EQ(desk_.boxes, std::vector<RecordedBox>{ErrorBox("Please select the B target (remote target)")});
  Choose(Items()[1]);
  PressKey(Qt::Key_Return);
  EXPECT_EQ(dialog_.result(), QDialog::Accepted);
  EXPECT_EQ(DashForm(selected_), "00-01-40-DE-AD-02");
}

}  // namespace

namespace {

// A dark palette as desktop themes give it: light text on a dark window.
QPalette DarkPalette() {
  // The same colours go to all three colour groups, so an inactive or disabled window is painted
  // alike.
  QPalette dark;
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    dark.setColor(group, QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(group, QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(group, QPalette::Base, QColor(0x2A, 0x2A, 0x2A));
    dark.setColor(group, QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(group, QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(group, QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
  }
  return dark;
}

// The ring of each station's radio button must stand out from the dark window, as its text does.
TEST(TDiagSelFormPaletteTest, RadioRingsStandOutOnADarkPalette) {
  // Fusion is created explicitly so the indicator's rectangle and drawing do not depend on the
  // platform's default style; the unique_ptr owns it.
  std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  ASSERT_NE(fusion, nullptr);
  TDiagSelForm dialog(nullptr);
  dialog.setPalette(DarkPalette());
  dialog.AddItem("00:01:40:DE:AD:01");
  auto* item = dialog.findChild<QRadioButton*>();
  ASSERT_NE(item, nullptr);
  // Only the radio button takes Fusion; the dialog and its other children keep the application
  // style.
  item->setStyle(fusion.get());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const QImage image = dialog.grab().toImage();
  QStyleOptionButton option;
  option.initFrom(item);
  // The indicator rectangle is given in the button's coordinates, and translating it by the
  // button's offset indexes the same pixels in the grabbed dialog image.
  const QRect ring = fusion->subElementRect(QStyle::SE_RadioButtonIndicator, &option, item)
                         .translated(item->mapTo(&dialog, QPoint(0, 0)));
  const int window = qGray(DarkPalette().color(QPalette::Window).rgb());
  int contrast = 0;
  // The largest grey-level difference from the window shade anywhere in the indicator must reach
  // 60 on the 0 to 255 scale.
  for (int y = ring.top(); y <= ring.bottom(); ++y) {
    for (int x = ring.left(); x <= ring.right(); ++x) {
      contrast = std::max(contrast, std::abs(qGray(image.pixel(x, y)) - window));
    }
  }
  EXPECT_GE(contrast, 60) << "the ring is drawn too close to the window's shade";
  // The text keeps the palette's own colour.
  EXPECT_EQ(item->palette().color(QPalette::WindowText), QColor(0xEE, 0xEE, 0xEE));
  // Returns the button to the application style while the Fusion style it used is still alive.
  item->setStyle(nullptr);
}

}  // namespace
