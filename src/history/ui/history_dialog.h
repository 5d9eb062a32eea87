// SPDX-License-Identifier: GPL-3.0-or-later
// The History dialog: the recorded operations in a table sortable by any column and filtered by
// MAC, start date and outcome, the selected record's details, and CSV export; a second view with
// one row per A target (its last version, last operation and outcome, when, how many).
#pragma once

#include <QDialog>
#include <QStandardItemModel>
#include <memory>
#include <optional>

#include "history/filter.h"
#include "history/history.h"
#include "history/ui/history_model.h"

namespace Ui {
class HistoryDialog;
}

class HistoryDialog final : public QDialog {
  Q_OBJECT

 public:
  // Reads `history`'s file; with recording off it still shows what earlier runs recorded.
  explicit HistoryDialog(History& history, QWidget* parent = nullptr);
  ~HistoryDialog() override;

  // Asks the file again with the filter as the fields stand.
  void Refresh();
  // Writes the records shown, in the order shown, with their member runs and log lines, as CSV.
  // Returns an empty text on success, else why not.
  QString ExportCsvTo(const QString& path);
  const HistoryTableModel& model() const { return *model_; }

  // The Bridges view: read again from the file.
  void RefreshBridges();
  const QStandardItemModel& bridgesModel() const { return *bridges_; }
  // Columns of the Bridges view.
  enum BridgeColumn {
    kBridgeMac,
    kBridgeVersion,
    kBridgeOperation,
    kBridgeOutcome,
    kBridgeWhen,
    kBridgeCount,
    kBridgeColumns
  };
  // Shows the operations of the bridge in `row` of the Bridges view (a double click).
  void ShowBridgeOperations(int row);

 private:
  std::optional<HistoryFilter> CurrentFilter(QString& problem) const;
  void ShowDetails();
  void ExportCsvClick();

  std::unique_ptr<Ui::HistoryDialog> ui_;
  std::unique_ptr<History> reader_;  // only when the front end's history is off
  History* history_;
  HistoryTableModel* model_;
  QStandardItemModel* bridges_;
};
