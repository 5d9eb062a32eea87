// SPDX-License-Identifier: GPL-3.0-or-later
// A QAccessibleWidget with the text interface over TerminalView::VisibleText(): read-only, the
// caret at the end, no selections of its own.
#include "console/terminal_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "console/terminal_view.h"

namespace {

// Serves a TerminalView to assistive technology in two ways: as a widget whose Value text is the
// rows in view, and through the text interface over that same string. Every call that would move
// the caret, select or scroll does nothing.
class TerminalAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit TerminalAccessible(TerminalView* view)
      : QAccessibleWidget(view, QAccessible::Terminal) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The text interface is this same object, so asking for TextInterface needs no second
    // allocation.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return View()->VisibleText();
    return QAccessibleWidget::text(kind);
  }

  // QAccessibleTextInterface
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  // The caret is reported one past the last character, since the view has no caret of its own to
  // give.
  int cursorPosition() const override { return characterCount(); }
  void setCursorPosition(int) override {}
  // A start past the end is pulled back to it, a negative end means up to the end, and any other
  // end is clamped to lie between start and the size, so mid never gets a negative length; with 10
  // characters, (12, 4) gives (10, 10), an empty string.
  QString text(int start, int end) const override {
    const QString& all = View()->VisibleText();
    start = std::clamp(start, 0, static_cast<int>(all.size()));
    end = end < 0 ? static_cast<int>(all.size())
                  : std::clamp(end, start, static_cast<int>(all.size()));
    return all.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(View()->VisibleText().size()); }
  // No geometry is offered: an empty rect for every character, and -1 for any point.
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  // An empty run at the offset, with no formatting reported.
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  // widget() is the TerminalView given to the constructor, so the cast holds by construction.
  TerminalView* View() const { return static_cast<TerminalView*>(widget()); }
};

}  // namespace

// Only a widget whose class name is TerminalView gets an interface; nullptr lets Qt fall back to
// its other factories.
QAccessibleInterface* TerminalAccessibleFactory(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String("TerminalView") && object && object->isWidgetType()) {
    return new TerminalAccessible(static_cast<TerminalView*>(object));
  }
  return nullptr;
}

void InstallTerminalAccessibility() {
  // A function-local static is initialised once, so each view's constructor may call this but the
  // factory is installed a single time.
  static const bool installed = [] {
    QAccessible::installFactory(&TerminalAccessibleFactory);
    return true;
  }();
  (void)installed;
}
