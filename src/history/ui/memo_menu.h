// SPDX-License-Identifier: GPL-3.0-or-later
// The log memos' context menu: the usual editing items, then "History...", "Save Log As..." and,
// where the window offers it, "Toolchain folder...".
#pragma once

#include <QString>
#include <functional>

class QMenu;
class QPlainTextEdit;

// What the memo's menu offers beyond the editing items.
struct MemoMenuItems {
  std::function<void()> open_history;
  // "Toolchain folder...": shown when set; enabled while `folder_enabled` says so (always when
  // unset).
  std::function<void()> change_folder;
  std::function<bool()> folder_enabled;
  // "Member time limit...": shown when set, enabled as the folder item.
  std::function<void()> member_time_limit;
};
void AddMemoItems(QPlainTextEdit* memo, MemoMenuItems items);
QMenu* MemoContextMenu(QPlainTextEdit* memo, const MemoMenuItems& items);

// From now on the memo's context menu holds the standard items followed by "History..." (calls
// `open_history`) and "Save Log As...".
void AddHistoryItems(QPlainTextEdit* memo, std::function<void()> open_history);

// The menu AddHistoryItems shows, for the caller to exec and delete.
QMenu* MemoContextMenu(QPlainTextEdit* memo, const std::function<void()>& open_history);

// Writes the memo's text to `path`, a line break after each line. Empty on success, else why.
QString SaveLogTo(const QPlainTextEdit* memo, const QString& path);
