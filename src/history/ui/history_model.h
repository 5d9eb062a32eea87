// The History dialog's table: one row per record, sorted by any column without asking the file
// again.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "history/operation.h"

class HistoryTableModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kStarted, kOperation, kOutcome, kAMac, kBMac, kFrontEnd, kVersion, kColumns };

  explicit HistoryTableModel(QObject* parent = nullptr);

  // Replaces the rows, keeping the current sort.
  void SetEntries(std::vector<OperationEntry> entries);
  const OperationEntry& Entry(int row) const { return entries_[static_cast<std::size_t>(row)]; }
  const std::vector<OperationEntry>& Entries() const { return entries_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 private:
  void SortEntries();

  std::vector<OperationEntry> entries_;
  int sort_column_ = kStarted;
  Qt::SortOrder sort_order_ = Qt::DescendingOrder;
};
