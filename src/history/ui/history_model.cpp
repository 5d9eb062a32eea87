// Rows, headers and sorting of the History dialog's table.
#include "history/ui/history_model.h"

#include <algorithm>
#include <unordered_map>

namespace {

QString Qs(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string VersionText(const OperationEntry& e) {
  if (e.version_after.empty() || e.version_after == e.version_before) return e.version_before;
  if (e.version_before.empty()) return e.version_after;
  return e.version_before + " -> " + e.version_after;
}

// The text a column sorts by; the stored time form sorts as the time does.
std::string SortKey(const OperationEntry& e, int column) {
  switch (column) {
    case HistoryTableModel::kStarted:
      return e.started_at;
    case HistoryTableModel::kOperation:
      return e.operation;
    case HistoryTableModel::kOutcome:
      return std::string(OutcomeName(e.outcome));
    case HistoryTableModel::kAMac:
      return e.a_mac;
    case HistoryTableModel::kBMac:
      return e.b_mac;
    case HistoryTableModel::kFrontEnd:
      return e.front_end;
    default:
      return VersionText(e);
  }
}

}  // namespace

HistoryTableModel::HistoryTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void HistoryTableModel::SetEntries(std::vector<OperationEntry> entries) {
  beginResetModel();
  entries_ = std::move(entries);
  SortEntries();
  endResetModel();
}

int HistoryTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  const OperationEntry& e = Entry(index.row());
  if (index.column() == kStarted) {
    // "2026-12-12 12:36:04", seconds are enough in a table.
    std::string shown = e.started_at.substr(0, 19);
    if (shown.size() > 10) shown[10] = ' ';
    return Qs(shown);
  }
  return Qs(SortKey(e, index.column()));
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kHeaders[] = {"Started (UTC)", "Operation", "Outcome", "A MAC",
                                         "B MAC",         "Front end", "Version"};
  if (section < 0 || section >= kColumns) return {};
  return QString::fromLatin1(kHeaders[section]);
}

void HistoryTableModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= kColumns) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // The selection follows its records to their new rows.
  const QModelIndexList before = persistentIndexList();
  std::vector<std::int64_t> ids;
  for (const QModelIndex& index : before) ids.push_back(Entry(index.row()).id);
  sort_column_ = column;
  sort_order_ = order;
  SortEntries();
  if (!before.isEmpty()) {
    std::unordered_map<std::int64_t, int> rows;
    for (std::size_t row = 0; row < entries_.size(); ++row) {
      rows[entries_[row].id] = static_cast<int>(row);
    }
    QModelIndexList after;
    for (qsizetype i = 0; i < before.size(); ++i) {
      after.push_back(index(rows[ids[static_cast<std::size_t>(i)]], before[i].column()));
    }
    changePersistentIndexList(before, after);
  }
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void HistoryTableModel::SortEntries() {
  const int column = sort_column_;
  const bool descending = sort_order_ == Qt::DescendingOrder;
  // Ties keep start order (the id), so equal outcomes stay in time order.
  if (column == kStarted) {
    std::stable_sort(entries_.begin(), entries_.end(), [descending](const auto& a, const auto& b) {
      if (a.started_at != b.started_at)
        return descending ? a.started_at > b.started_at : a.started_at < b.started_at;
      return descending ? a.id > b.id : a.id < b.id;
    });
    return;
  }
  std::stable_sort(entries_.begin(), entries_.end(),
                   [column, descending](const OperationEntry& a, const OperationEntry& b) {
                     const std::string ka = SortKey(a, column);
                     const std::string kb = SortKey(b, column);
                     if (ka != kb) return descending ? ka > kb : ka < kb;
                     return a.id < b.id;
                   });
}
