// SPDX-License-Identifier: GPL-3.0-or-later
// Rows, headers and sorting of the History dialog's table.
#include "history/ui/history_model.h"

#include <algorithm>
#include <unordered_map>

HistoryTableModel::HistoryTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void HistoryTableModel::SetRows(HistorySummaries rows) {
  // The reset wraps both the new rows and the re-sort, so views never see the rows in file order.
  // The current sort_column_ and sort_order_ are kept.
  beginResetModel();
  rows_ = std::move(rows);
  SortRows();
  endResetModel();
}

int HistoryTableModel::rowCount(const QModelIndex& parent) const {
  // A flat table: indexes with a parent have no children.
  return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

std::string HistoryTableModel::Text(const HistorySummary& row, int column) const {
  switch (column) {
    case kStarted: {
      // "2026-12-12 12:36:04": seconds are enough in a table.
      std::string shown(HistorySummaries::Field(row.started_at).substr(0, 19));
      if (shown.size() > 10) shown[10] = ' ';
      return shown;
    }
    case kOperation:
      return std::string(rows_.Text(row.operation));
    case kOutcome:
      return std::string(RecordOutcomeName(row.outcome));
    case kAMac:
      return std::string(HistorySummaries::Field(row.a_mac));
    case kBMac:
      return std::string(HistorySummaries::Field(row.b_mac));
    case kFrontEnd:
      return std::string(rows_.Text(row.front_end));
    default: {
      const std::string_view before = rows_.Text(row.version_before);
      const std::string_view after = rows_.Text(row.version_after);
      // The Version column shows "2.7.3 -> 2.7.4" for a change. It shows one version when the
      // other is empty or both are equal.
      if (after.empty() || after == before) return std::string(before);
      if (before.empty()) return std::string(after);
      return std::string(before) + " -> " + std::string(after);
    }
  }
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const {
  // Only display text is provided; other roles get an empty QVariant.
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  const std::string text = Text(Row(index.row()), index.column());
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kHeaders[] = {"Started (UTC)", "Operation", "Outcome", "A MAC",
                                         "B MAC",         "Front end", "Version"};
  // Bounds are checked before indexing; kHeaders has one entry per Column before kColumns.
  if (section < 0 || section >= kColumns) return {};
  return QString::fromLatin1(kHeaders[section]);
}

void HistoryTableModel::sort(int column, Qt::SortOrder order) {
  // An unknown column is ignored without any layout signal.
  if (column < 0 || column >= kColumns) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // The selection follows its records to their new rows.
  const QModelIndexList before = persistentIndexList();
  // Ids are captured before SortRows, because Id() reads through order_ and its result changes
  // once order_ is rebuilt.
  std::vector<std::int64_t> ids;
  for (const QModelIndex& index : before) ids.push_back(Id(index.row()));
  sort_column_ = column;
  sort_order_ = order;
  SortRows();
  if (!before.isEmpty()) {
    std::unordered_map<std::int64_t, int> rows;
    // Maps each record id to its new shown row, so each persistent index (for example the
    // selection) moves to its record's new row.
    for (std::size_t row = 0; row < order_.size(); ++row) {
      rows[rows_.rows[order_[row]].id] = static_cast<int>(row);
    }
    QModelIndexList after;
    for (qsizetype i = 0; i < before.size(); ++i) {
      after.push_back(index(rows[ids[static_cast<std::size_t>(i)]], before[i].column()));
    }
    changePersistentIndexList(before, after);
  }
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void HistoryTableModel::SortRows() {
  const auto& rows = rows_.rows;
  order_.resize(rows.size());
  // order_ starts again from file order on every sort. Ties therefore fall back to the file's
  // order, not to the previous sort.
  for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
  // Ascending with ties in the file's order, reversed for descending (newest first). A history
  // is written in time order, so sorting by start time usually finds nothing to do.
  auto by = [&](auto key) {
    auto less = [&](std::size_t a, std::size_t b) { return key(rows[a]) < key(rows[b]); };
    // The is_sorted check skips the sort when the rows are already in order.
    if (!std::is_sorted(order_.begin(), order_.end(), less)) {
      std::stable_sort(order_.begin(), order_.end(), less);
    }
    // Descending reverses the ascending result, so tied rows appear in reverse file order.
    if (sort_order_ == Qt::DescendingOrder) std::reverse(order_.begin(), order_.end());
  };
  const HistorySummaries& texts = rows_;
  switch (sort_column_) {
    case kStarted:
      // Fixed fields padded with NULs compare as their texts do.
      by([](const HistorySummary& r) -> const auto& { return r.started_at; });
      break;
    case kOperation:
      by([&](const HistorySummary& r) { return texts.Text(r.operation); });
      break;
    case kOutcome:
      by([](const HistorySummary& r) { return RecordOutcomeName(r.outcome); });
      break;
    case kAMac:
      by([](const HistorySummary& r) -> const auto& { return r.a_mac; });
      break;
    case kBMac:
      by([](const HistorySummary& r) -> const auto& { return r.b_mac; });
      break;
    case kFrontEnd:
      by([&](const HistorySummary& r) { return texts.Text(r.front_end); });
      break;
    default:
      by([&](const HistorySummary& r) {
        return std::make_pair(texts.Text(r.version_before), texts.Text(r.version_after));
      });
      break;
  }
}
