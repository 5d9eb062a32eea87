// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal view as assistive technology sees it: a terminal whose text is the rows in view,
// read through the text interface, so a screen reader and the accessibility tree can read it.
#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// The accessibility factory for TerminalView; installed once by the view's first construction.
QAccessibleInterface* TerminalAccessibleFactory(const QString& class_name, QObject* object);
void InstallTerminalAccessibility();
