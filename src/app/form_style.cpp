// SPDX-License-Identifier: GPL-3.0-or-later
// Fonts, colours and control groups of the main window.
#include "app/form_style.h"

#include "ui_tmainform.h"

#include <unistd.h>

#include <QColor>
#include <QFont>
#include <QPalette>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>

#include "app/form_access.h"
#include "common/form_font.h"

namespace {

// The colour is given for the enabled states only: a disabled control keeps the palette's
// disabled text colour and so looks disabled like the others.
void SetTextColour(QWidget* widget, const QColor& colour) {
  // Starts from the widget's current palette, so roles not set here keep their values.
  QPalette palette = widget->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::WindowText, colour);
    palette.setColor(group, QPalette::ButtonText, colour);
    palette.setColor(group, QPalette::Text, colour);
  }
  widget->setPalette(palette);
}

// A fixed text colour on the background `role` of `widget`, made readable where needed.
void SetFixedTextColour(QWidget* widget, const QColor& colour, QPalette::ColorRole role) {
  // The background is taken from the Active group of the widget's own palette.
  SetTextColour(widget,
                ReadableTextColour(colour, widget->palette().color(QPalette::Active, role)));
}

double Channel(double value) {
  value /= 255.0;
  return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

}  // namespace

// The fields are in byte order, byte one first; NameAddress numbers them from this order.
std::array<QLineEdit*, 6> AmacFields(const Ui::TMainForm& ui) {
  return {ui.Amac1, ui.Amac2, ui.Amac3, ui.Amac4, ui.Amac5, ui.Amac6};
}

std::array<QLineEdit*, 6> LmacFields(const Ui::TMainForm& ui) {
  return {ui.Lmac1, ui.Lmac2, ui.Lmac3, ui.Lmac4, ui.Lmac5, ui.Lmac6};
}

std::array<QLineEdit*, 6> RmacFields(const Ui::TMainForm& ui) {
  return {ui.Rmac1, ui.Rmac2, ui.Rmac3, ui.Rmac4, ui.Rmac5, ui.Rmac6};
}

// Grouped by row (Amac, Lmac, Rmac), and within a row in Inc, Dec order for bytes 4 to 6.
std::vector<QPushButton*> StepButtons(const Ui::TMainForm& ui) {
  return {ui.Amac4Inc, ui.Amac4Dec, ui.Amac5Inc, ui.Amac5Dec, ui.Amac6Inc, ui.Amac6Dec,
          ui.Lmac4Inc, ui.Lmac4Dec, ui.Lmac5Inc, ui.Lmac5Dec, ui.Lmac6Inc, ui.Lmac6Dec,
          ui.Rmac4Inc, ui.Rmac4Dec, ui.Rmac5Inc, ui.Rmac5Dec, ui.Rmac6Inc, ui.Rmac6Dec};
}

void ApplyFormStyle(Ui::TMainForm& ui) {
  // The window is found as the tab widget's parent instead of being passed in.
  QWidget* window = ui.PageControl1->parentWidget();
  window->setFont(FormFont(11, false));
  ui.PageControl1->tabBar()->setFont(FormFont(13, true));
  // The pages get the base font explicitly, so the controls on them inherit size 11 unless set
  // below.
  for (QWidget* page : {ui.UpgradeSheet, ui.Diagnostic}) page->setFont(FormFont(11, false));

  const QFont bold13 = FormFont(13, true);
  for (QWidget* w : std::initializer_list<QWidget*>{
           ui.Label1,          ui.Label2,      ui.Label3,          ui.Label4,
           ui.Label5,          ui.Label7,      ui.Label8,          ui.Label9,
           ui.Label10,         ui.Label11,     ui.Label12,         ui.Label13,
           ui.Label14,         ui.Label15,     ui.PELab,           ui.UpgradeMacQueryBtn,
           ui.DiagMacQueryBtn, ui.DownloadBtn, ui.VersionBtn,      ui.ExitBtn,
           ui.DiagBtn,         ui.Button14,    ui.IFStatusUpgrade, ui.IFStatusDiag,
           ui.PEGroupBox,      ui.DiagPEEdit}) {
    w->setFont(bold13);
  }
  // All eighteen steppers get a larger bold font than the other buttons.
  for (QPushButton* b : StepButtons(ui)) b->setFont(FormFont(16, true));
  const QFont regular13 = FormFont(13, false);
  for (QWidget* w :
       std::initializer_list<QWidget*>{ui.UpgradeLogMemo, ui.DiagLogMemo, ui.UpgradeStatusMemo,
                                       ui.MemoDiag, ui.SNREdit, ui.PEREdit, ui.PEEdit}) {
    w->setFont(regular13);
  }

  const QColor blue(0, 0, 255);
  // The blue query buttons are checked against the button face, and the blue label against the
  // window background.
  SetFixedTextColour(ui.UpgradeMacQueryBtn, blue, QPalette::Button);
  SetFixedTextColour(ui.DiagMacQueryBtn, blue, QPalette::Button);
  SetFixedTextColour(ui.Label10, blue, QPalette::Window);
  const QColor red(255, 0, 0);
  // The red hint memos sit on the text-entry background, hence the Base role.
  SetFixedTextColour(ui.UpgradeStatusMemo, red, QPalette::Base);
  SetFixedTextColour(ui.MemoDiag, red, QPalette::Base);
  // Black is set as is, with no readability adjustment; ShowPanel later sets these panels' window
  // colour to red, aqua or the parent's.
  SetTextColour(ui.IFStatusUpgrade, Qt::black);
  SetTextColour(ui.IFStatusDiag, Qt::black);
}

double RelativeLuminance(const QColor& colour) {
  // Weights the linear channels by how bright each looks: white gives 1, and pure blue (0,0,255)
  // gives 0.0722.
  return 0.2126 * Channel(colour.red()) + 0.7152 * Channel(colour.green()) +
         0.0722 * Channel(colour.blue());
}

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  // The +0.05 keeps black from dividing by zero: white on black gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableTextColour(const QColor& colour, const QColor& background) {
  // A light background keeps the designed colour exactly.
  if (RelativeLuminance(background) >= 0.18 || ContrastRatio(colour, background) >= kMinContrast) {
    return colour;
  }
  // Same hue and saturation, lighter until it reads.
  const int hue = colour.hslHue();
  const int saturation = colour.hslSaturation();
  // Lightness rises one step at a time from the colour's own, so the first colour that reaches
  // kMinContrast is the one nearest the designed colour; lightness 255 is white in any hue.
  for (int lightness = colour.lightness(); lightness <= 255; ++lightness) {
    const QColor lighter = QColor::fromHsl(hue, saturation, lightness);
    if (ContrastRatio(lighter, background) >= kMinContrast) return lighter;
  }
  return QColor(Qt::white);
}

void ShowPanel(QLabel* panel, const PanelState& state) {
  panel->setText(QString::fromLocal8Bit(state.caption));
  NamePanel(panel, state.caption);
  QPalette palette = panel->palette();
  switch (state.colour) {
    // Red and aqua panels get fixed backgrounds; the default case copies the parent's window
    // colour.
    case PanelState::Colour::kRed:
      palette.setColor(QPalette::Window, QColor(255, 0, 0));
      break;
    case PanelState::Colour::kAqua:
      palette.setColor(QPalette::Window, QColor(0, 255, 255));
      break;
    case PanelState::Colour::kDefault:
      palette.setColor(QPalette::Window, panel->parentWidget()->palette().color(QPalette::Window));
      break;
  }
  panel->setPalette(palette);
}

// No reason is kept: any error yields an empty string.
std::string CurrentDirectory() {
  std::error_code error;
  std::filesystem::path cwd = std::filesystem::current_path(error);
  return error ? std::string() : cwd.string();
}
