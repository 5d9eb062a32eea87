// SPDX-License-Identifier: GPL-3.0-or-later
// The History dialog's table: one row per record, sorted by any column without asking the file
// again.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "history/store.h"

class HistoryTableModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kStarted, kOperation, kOutcome, kAMac, kBMac, kFrontEnd, kVersion, kColumns };

  explicit HistoryTableModel(QObject* parent = nullptr);

  // Replaces the rows, keeping the current sort.
  void SetRows(HistorySummaries rows);
  // The record shown in `row`.
  std::int64_t Id(int row) const { return Row(row).id; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 private:
  const HistorySummary& Row(int row) const {
    return rows_.rows[order_[static_cast<std::size_t>(row)]];
  }
  std::string Text(const HistorySummary& row, int column) const;
  void SortRows();

  HistorySummaries rows_;           // as the file gave them
  std::vector<std::size_t> order_;  // shown row -> index into rows_.rows; sorting moves only these
  int sort_column_ = kStarted;
  Qt::SortOrder sort_order_ = Qt::DescendingOrder;
};
