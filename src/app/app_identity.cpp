// SPDX-License-Identifier: GPL-3.0-or-later
// The application's names, version and icon.
#include "app/app_identity.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>

#include "common/kit.h"

void SetApplicationIdentity() {
  QCoreApplication::setOrganizationName(QString::fromLatin1(kProgramName));
  QCoreApplication::setApplicationName(QString::fromLatin1(kProgramName));
  QCoreApplication::setApplicationVersion(
      QString::fromLatin1(kUtilityVersion.data(), kUtilityVersion.size()));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
  // The icon compiled into the program, so the window has it also when run from the build tree.
  QIcon icon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(kApplicationId)));
  if (icon.isNull()) icon = QIcon::fromTheme(QString::fromLatin1(kApplicationId));
  QGuiApplication::setWindowIcon(icon);
}
