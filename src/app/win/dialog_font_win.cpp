// SPDX-License-Identifier: GPL-3.0-or-later
// Substitutes for Windows' logical dialog font names.
#include "app/win/dialog_font.h"

#include <QFont>
#include <QStringList>

void SubstituteDialogFont() {
  // Used only where the name itself is not found: on Windows it normally is, through the system's
  // own substitution, and nothing changes.
  const QStringList stand_ins = {QStringLiteral("Tahoma"), QStringLiteral("Segoe UI"),
                                 QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                                 QStringLiteral("Arial")};
  for (const QString& name : {QStringLiteral("MS Shell Dlg"), QStringLiteral("MS Shell Dlg 2")}) {
    QFont::insertSubstitutions(name, stand_ins);
  }
}
