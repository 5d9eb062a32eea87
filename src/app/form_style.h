// SPDX-License-Identifier: GPL-3.0-or-later
// The window's fonts and colours, and the groups of controls the handlers treat alike.
#pragma once

#include <QColor>
#include <array>
#include <string>
#include <vector>

#include "net/interface_table.h"
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class TMainForm;
}

// Fonts sized in pixels to the form's character heights (uic cannot write pixel sizes), the blue
// and red texts, the panels' text colour.
void ApplyFormStyle(Ui::TMainForm& ui);
// Caption and colour of a status panel.
void ShowPanel(QLabel* panel, const PanelState& state);

// The least contrast between a fixed text colour and its background (the usual reading threshold).
inline constexpr double kMinContrast = 4.5;
double ContrastRatio(const QColor& a, const QColor& b);
// On a light background, `colour` itself; on a dark one where it would not reach kMinContrast, a
// lighter colour of the same hue that does.
QColor ReadableTextColour(const QColor& colour, const QColor& background);

std::array<QLineEdit*, 6> AmacFields(const Ui::TMainForm& ui);
std::array<QLineEdit*, 6> LmacFields(const Ui::TMainForm& ui);
std::array<QLineEdit*, 6> RmacFields(const Ui::TMainForm& ui);
// The eighteen "+" and "-" buttons.
std::vector<QPushButton*> StepButtons(const Ui::TMainForm& ui);

// The process's current working directory; empty if it cannot be read.
std::string CurrentDirectory();
