// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader hears in the main window: control names and descriptions, the status
// panels' announcements, and the window's role.
#pragma once

#include <string>

class QLabel;
class QLineEdit;

namespace Ui {
class TMainForm;
}

// Names every control by what it is ("A target MAC, byte 4", "Increase byte 4", "Upgrade log")
// and gives the hint, where the control has one, as its description. Nothing visible changes.
void NameControls(Ui::TMainForm& ui);

// A status panel's accessible name: what it is and the interface state it shows. Changing it is
// announced to assistive technology.
void NamePanel(QLabel* panel, const std::string& caption);

// Shows a diagnostic figure (SNR, PER) in its result field: rounded to fit, with the whole text in
// the tooltip (after the field's own) and as the accessible description.
void ShowFigure(QLineEdit* field, const std::string& full);

// Makes the main window report itself as a frame (a top-level QWidget otherwise reports a bare
// client area). Idempotent.
void InstallWindowAccessibility();
