// SPDX-License-Identifier: GPL-3.0-or-later
// The items the window adds to the log memos' context menu.
#include "history/ui/memo_menu.h"

#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>

QMenu* MemoContextMenu(QPlainTextEdit* memo, const std::function<void()>& open_history) {
  // Only "History..." and "Save Log As..." are added; the empty functions leave out the folder and
  // time-limit items.
  return MemoContextMenu(memo, MemoMenuItems{open_history, {}, {}, {}});
}

QMenu* MemoContextMenu(QPlainTextEdit* memo, const MemoMenuItems& items) {
  const std::function<void()>& open_history = items.open_history;
  // A new menu each call. The caller deletes it, as AddMemoItems does through WA_DeleteOnClose.
  QMenu* menu = memo->createStandardContextMenu();
  menu->addSeparator();
  QAction* history = menu->addAction(QStringLiteral("History..."));
  // The lambda keeps its own copy of the function. An empty function makes the item do nothing.
  QObject::connect(history, &QAction::triggered, memo, [open_history] {
    if (open_history) open_history();
  });
  QAction* save = menu->addAction(QStringLiteral("Save Log As..."));
  QObject::connect(save, &QAction::triggered, memo, [memo] {
    const QString path =
        QFileDialog::getSaveFileName(memo, QStringLiteral("Save Log As"), QStringLiteral("log.txt"),
                                     QStringLiteral("Text files (*.txt)"));
    // An empty path means the save dialog was cancelled.
    if (path.isEmpty()) return;
    const QString error = SaveLogTo(memo, path);
    if (!error.isEmpty()) QMessageBox::warning(memo, QStringLiteral("Save Log As"), error);
  });
  if (items.change_folder) {
    menu->addSeparator();
    QAction* folder = menu->addAction(QStringLiteral("Toolchain folder..."));
    // The item is enabled when folder_enabled is unset or returns true. It is asked each time the
    // menu is built.
    folder->setEnabled(!items.folder_enabled || items.folder_enabled());
    QObject::connect(folder, &QAction::triggered, memo,
                     [change = items.change_folder] { change(); });
  }
  if (items.member_time_limit) {
    QAction* limit = menu->addAction(QStringLiteral("Member time limit..."));
    // Uses the same predicate as the folder item.
    limit->setEnabled(!items.folder_enabled || items.folder_enabled());
    QObject::connect(limit, &QAction::triggered, memo,
                     [change = items.member_time_limit] { change(); });
  }
  return menu;
}

void AddHistoryItems(QPlainTextEdit* memo, std::function<void()> open_history) {
  AddMemoItems(memo, MemoMenuItems{std::move(open_history), {}, {}, {}});
}

void AddMemoItems(QPlainTextEdit* memo, MemoMenuItems items) {
  // With the custom policy Qt sends customContextMenuRequested instead of showing the widget's own
  // menu.
  memo->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(memo, &QWidget::customContextMenuRequested, memo,
                   [memo, items = std::move(items)](const QPoint& at) {
                     QMenu* menu = MemoContextMenu(memo, items);
                     menu->setAttribute(Qt::WA_DeleteOnClose);
                     // The point arrives in viewport coordinates for a scroll area, so it is
                     // mapped through the viewport.
                     menu->popup(memo->viewport()->mapToGlobal(at));
                   });
}

QString SaveLogTo(const QPlainTextEdit* memo, const QString& path) {
  QString text = memo->toPlainText();
  // A final line break is added only when missing. An empty memo writes an empty file.
  if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
  // The memo shows the toolchain's bytes as the locale reads them; they go back the same way.
  const QByteArray bytes = text.toLocal8Bit();
  QFile file(path);
  // Open, short-write and flush failures all return the same message with the file's error text.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
      !file.flush()) {
    return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
  }
  return {};
}
