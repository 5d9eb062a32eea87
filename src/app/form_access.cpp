// SPDX-License-Identifier: GPL-3.0-or-later
// Accessible names and descriptions of the main window's controls.
#include "app/form_access.h"

#include "ui_tmainform.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>
#include <QString>
#include <QTabBar>
#include <array>

#include "app/form_style.h"
#include "diag/figure_text.h"

namespace {

// Pairs a control with the accessible name NameControls gives it.
struct Named {
  QWidget* widget;
  const char* name;
};

void NameAddress(const std::array<QLineEdit*, 6>& fields, const QString& whose) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Bytes are numbered from one: field index 0 is named "A target MAC, byte 1".
    fields[i]->setAccessibleName(QStringLiteral("%1 MAC, byte %2").arg(whose).arg(i + 1));
  }
}

// The "+" and "-" buttons of bytes 4 to 6, in the order Inc, Dec per byte.
void NameSteppers(const std::array<QPushButton*, 6>& buttons, const QString& prefix,
                  const QString& whose) {
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    // Buttons come in Inc, Dec pairs, so i/2 picks the pair: i 0 and 1 give byte 4, and i 4 and 5
    // give byte 6; an even i is Increase.
    const int byte = static_cast<int>(i / 2) + 4;
    QPushButton* b = buttons[i];
    // With the prefix "B target " the name reads "Increase B target byte 5"; an empty prefix gives
    // "Increase byte 5".
    b->setAccessibleName(
        QStringLiteral("%1 %2byte %3")
            .arg(i % 2 == 0 ? QStringLiteral("Increase") : QStringLiteral("Decrease"))
            .arg(prefix)
            .arg(byte));
    b->setAccessibleDescription(QStringLiteral("%1 MAC, byte %2").arg(whose).arg(byte));
  }
}

// Qt passes the object's class name as the key; returning nullptr for anything else leaves those
// objects to Qt's other factories.
QAccessibleInterface* MainWindowAccessible(const QString& key, QObject* object) {
  if (key == QLatin1String("TMainForm") && object && object->isWidgetType()) {
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
  }
  return nullptr;
}

}  // namespace

void NameControls(Ui::TMainForm& ui) {
  NameAddress(AmacFields(ui), QStringLiteral("A target"));
  // The Amac and Lmac rows both belong to the A target, so they share the spoken owner.
  NameAddress(LmacFields(ui), QStringLiteral("A target"));
  NameAddress(RmacFields(ui), QStringLiteral("B target"));
  // The Amac steppers get no prefix, so their names carry no target and only their description
  // tells them apart.
  NameSteppers({ui.Amac4Inc, ui.Amac4Dec, ui.Amac5Inc, ui.Amac5Dec, ui.Amac6Inc, ui.Amac6Dec}, {},
               QStringLiteral("A target"));
  NameSteppers({ui.Lmac4Inc, ui.Lmac4Dec, ui.Lmac5Inc, ui.Lmac5Dec, ui.Lmac6Inc, ui.Lmac6Dec},
               QStringLiteral("A target "), QStringLiteral("A target"));
  NameSteppers({ui.Rmac4Inc, ui.Rmac4Dec, ui.Rmac5Inc, ui.Rmac5Dec, ui.Rmac6Inc, ui.Rmac6Dec},
               QStringLiteral("B target "), QStringLiteral("B target"));

  const Named named[] = {
      {ui.UpgradeMacQueryBtn, "Query the target's MAC"},
      {ui.IFSelectUpgrade, "Interface"},
      {ui.UpgradeStatusMemo, "DHCP hint"},
      {ui.UpgradeLogMemo, "Upgrade log"},
      {ui.DownloadBtn, "Download"},
      {ui.VersionBtn, "Get Version"},
      {ui.ExitBtn, "Exit"},
      {ui.DiagMacQueryBtn, "Query the A and B target MACs"},
      {ui.IFSelectDiag, "PC interface"},
      {ui.MemoDiag, "DHCP hint"},
      {ui.DiagPEEdit, "Diagnostic PE"},
      {ui.DiagLogMemo, "Diagnostic log"},
      {ui.SNREdit, "Signal to noise ratio"},
      {ui.PEREdit, "Packet error rate"},
      {ui.PEEdit, "Tx payload encoding"},
      {ui.DiagBtn, "Diagnose"},
      {ui.Button14, "Exit"},
      {ui.Label10, "Topology"},
  };
  for (const Named& n : named) {
    n.widget->setAccessibleName(QString::fromLatin1(n.name));
    // A tooltip set in the form doubles as the spoken description; controls without one get no
    // description.
    if (!n.widget->toolTip().isEmpty()) n.widget->setAccessibleDescription(n.widget->toolTip());
  }
  // The topology label is described by its own text.
  ui.Label10->setAccessibleDescription(ui.Label10->text());
  ui.PageControl1->setAccessibleName(QStringLiteral("Tabs"));
  // The tab widget and its tab bar are separate accessible objects, so each is named.
  ui.PageControl1->tabBar()->setAccessibleName(QStringLiteral("Tabs"));
  // On Linux a combo box is announced by its current item and labelled through a relation:
  // each label becomes its control's buddy (no mnemonic, so nothing visible changes).
  ui.Label2->setBuddy(ui.IFSelectUpgrade);
  ui.Label7->setBuddy(ui.IFSelectDiag);
  ui.Label11->setBuddy(ui.SNREdit);
  ui.Label12->setBuddy(ui.PEREdit);
  ui.PELab->setBuddy(ui.PEEdit);
  ui.Label14->setBuddy(ui.DiagPEEdit);
  // The combo boxes' drop-down lists are separate objects and are named apart from the boxes.
  ui.IFSelectUpgrade->view()->setAccessibleName(QStringLiteral("Interfaces"));
  ui.IFSelectDiag->view()->setAccessibleName(QStringLiteral("PC interfaces"));
  // An empty caption yields "Interface status: unknown" until the first real state is shown.
  NamePanel(ui.IFStatusUpgrade, {});
  NamePanel(ui.IFStatusDiag, {});
}

void NamePanel(QLabel* panel, const std::string& caption) {
  QString name = QStringLiteral("Interface status");
  // simplified() collapses runs of whitespace and newlines, so a multi-line caption is spoken as
  // one phrase.
  const QString state = QString::fromLocal8Bit(caption).simplified();
  name += state.isEmpty() ? QStringLiteral(": unknown") : QStringLiteral(": ") + state;
  // Setting an unchanged name would announce it again, so a repeated state is skipped.
  if (panel->accessibleName() == name) return;
  panel->setAccessibleName(name);  // sends the name-changed event a screen reader speaks
}

void ShowFigure(QLineEdit* field, const std::string& full) {
  const char* kOwnTip = "vorOwnToolTip";
  // The form's own tooltip is kept in a dynamic property on first use, so each later call builds
  // on it rather than on the previous figure's tooltip.
  if (!field->property(kOwnTip).isValid()) field->setProperty(kOwnTip, field->toolTip());
  const QString own = field->property(kOwnTip).toString();
  const QString whole = QString::fromStdString(full);
  const QString shown = QString::fromStdString(FitFigure(full));
  // Only a negative value too small for one digit in five characters needs more.
  if (shown.size() > field->maxLength()) field->setMaxLength(static_cast<int>(shown.size()));
  field->setText(shown);
  // A cursor at 0 keeps the start of a figure in view when it is wider than the field.
  field->setCursorPosition(0);
  field->setToolTip(own.isEmpty() ? whole : own + QStringLiteral(": ") + whole);
  field->setAccessibleDescription(whole);
}

void InstallWindowAccessibility() {
  // The static flag makes later calls return at once, so the factory is installed only once per
  // process.
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(&MainWindowAccessible);
}
