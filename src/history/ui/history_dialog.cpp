// SPDX-License-Identifier: GPL-3.0-or-later
// Filtering, details and export of the History dialog.
#include "history/ui/history_dialog.h"

#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMessageBox>

#include "history/bridges.h"
#include "history/export.h"
#include "ui_history_dialog.h"

namespace {

// Text of the outcome combo's first entry. CurrentFilter treats index 0 as no outcome filter, so
// this text never reaches ParseHistoryFilter.
constexpr char kAnyOutcome[] = "any";

// Passes the explicit size, so the string needs no terminator and any embedded NUL bytes are kept.
QString Qs(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

HistoryDialog::HistoryDialog(History& history, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::HistoryDialog>()), history_(&history) {
  ui_->setupUi(this);
  // When the caller's History is not enabled, a separate History on the same path is built with
  // its first option set to true. reader_ owns it and history_ points at it, so every later query
  // goes through that reader and the caller's object is left untouched.
  if (!history.enabled()) {
    reader_ = std::make_unique<History>(HistoryOptions{true, history.path()});
    history_ = reader_.get();
  }
  // The dialog is the parent, so Qt deletes the model together with the dialog.
  model_ = new HistoryTableModel(this);
  ui_->table->setModel(model_);
  // Matches the model's initial order (kStarted, descending), so the header shows the order the
  // rows already have.
  ui_->table->horizontalHeader()->setSortIndicator(HistoryTableModel::kStarted,
                                                   Qt::DescendingOrder);
  ui_->table->horizontalHeader()->setStretchLastSection(true);
  ui_->table->verticalHeader()->hide();
  // Widths from the widest text each column holds: measuring the rows themselves would cost time
  // on a large history.
  const QFontMetrics metrics = ui_->table->fontMetrics();
  // Two 'M' widths of slack are added to each measured sample text below.
  const int padding = 2 * metrics.horizontalAdvance(QLatin1Char('M'));
  const std::pair<int, const char*> widest[] = {
      {HistoryTableModel::kStarted, "2026-12-12 12:36:04"},
      {HistoryTableModel::kOperation, "Get Version"},
      {HistoryTableModel::kOutcome, "interrupted"},
      {HistoryTableModel::kAMac, "00:01:40:0A:0B:0C"},
      {HistoryTableModel::kBMac, "00:01:40:0A:0B:0C"},
      {HistoryTableModel::kFrontEnd, "command line"},
  };
  for (const auto& [column, text] : widest) {
    ui_->table->horizontalHeader()->resizeSection(
        column, metrics.horizontalAdvance(QLatin1String(text)) + padding);
  }
  ui_->sinceEdit->setMinimumWidth(
      ui_->sinceEdit->fontMetrics().horizontalAdvance(QStringLiteral("2026-12-12")) + 3 * padding);
  // The default lower bound is one month back. It only counts while sinceCheck is ticked.
  ui_->sinceEdit->setDate(QDate::currentDate().addMonths(-1));
  ui_->outcomeCombo->addItem(QString::fromLatin1(kAnyOutcome));
  // The names are added in this fixed order after "any". CurrentFilter passes the selected name to
  // ParseHistoryFilter as text.
  for (Outcome outcome : {Outcome::kSucceeded, Outcome::kFailed, Outcome::kDeclined,
                          Outcome::kStopped, Outcome::kTimedOut, Outcome::kInterrupted,
                          Outcome::kOpen}) {
    ui_->outcomeCombo->addItem(Qs(std::string(RecordOutcomeName(outcome))));
  }

  // Refresh runs on every keystroke here, which is why Refresh keeps the old table while the MAC
  // text does not parse.
  connect(ui_->macEdit, &QLineEdit::textChanged, this, &HistoryDialog::Refresh);
  // The date field is editable only while its checkbox is ticked.
  connect(ui_->sinceCheck, &QCheckBox::toggled, ui_->sinceEdit, &QWidget::setEnabled);
  connect(ui_->sinceCheck, &QCheckBox::toggled, this, &HistoryDialog::Refresh);
  connect(ui_->sinceEdit, &QDateEdit::dateChanged, this, &HistoryDialog::Refresh);
  connect(ui_->outcomeCombo, &QComboBox::currentIndexChanged, this, &HistoryDialog::Refresh);
  connect(ui_->table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &HistoryDialog::ShowDetails);
  connect(ui_->exportButton, &QPushButton::clicked, this, &HistoryDialog::ExportCsvClick);
  connect(ui_->closeButton, &QPushButton::clicked, this, &QDialog::accept);

  // Starts empty. RefreshBridges fills it with one item per BridgeColumn, and kBridgeColumns is
  // the column count.
  bridges_ = new QStandardItemModel(0, kBridgeColumns, this);
  bridges_->setHorizontalHeaderLabels({QStringLiteral("A target"), QStringLiteral("Last version"),
                                       QStringLiteral("Last operation"), QStringLiteral("Outcome"),
                                       QStringLiteral("When (UTC)"), QStringLiteral("Operations")});
  ui_->bridgesTable->setModel(bridges_);
  ui_->bridgesTable->verticalHeader()->hide();
  ui_->bridgesTable->horizontalHeader()->setSortIndicator(kBridgeMac, Qt::AscendingOrder);
  ui_->bridgesTable->horizontalHeader()->setStretchLastSection(true);
  ui_->bridgesTable->horizontalHeader()->resizeSection(
      kBridgeMac, metrics.horizontalAdvance(QStringLiteral("00-01-40-0A-0B-0C")) + padding);
  ui_->bridgesTable->horizontalHeader()->resizeSection(
      kBridgeVersion,
      metrics.horizontalAdvance(QStringLiteral("2.7.3 Dec 21 2006 00:25:10")) + padding);
  ui_->bridgesTable->horizontalHeader()->resizeSection(
      kBridgeWhen, metrics.horizontalAdvance(QStringLiteral("2026-12-12 12:36:04")) + padding);
  // Activating a bridge row switches to its operations through ShowBridgeOperations.
  connect(ui_->bridgesTable, &QAbstractItemView::activated, this,
          [this](const QModelIndex& index) { ShowBridgeOperations(index.row()); });
  // The per-bridge query reads the whole file: only when the view is looked at.
  connect(ui_->views, &QTabWidget::currentChanged, this, [this](int index) {
    if (ui_->views->widget(index) == ui_->bridgesPage) {
      RefreshBridges();
    } else {
      // Leaving the Bridges page re-runs the operations query with the current filter fields.
      Refresh();
    }
  });
  // First fill, using the default filter: no MAC, no date, any outcome.
  Refresh();
}

HistoryDialog::~HistoryDialog() = default;

std::optional<HistoryFilter> HistoryDialog::CurrentFilter(QString& problem) const {
  // Empty fields become empty strings, which are passed to ParseHistoryFilter in place of a
  // constraint.
  const std::string mac = ui_->macEdit->text().trimmed().toStdString();
  const std::string since = ui_->sinceCheck->isChecked()
                                ? ui_->sinceEdit->date().toString(Qt::ISODate).toStdString()
                                : std::string();
  const std::string outcome = ui_->outcomeCombo->currentIndex() > 0
                                  ? ui_->outcomeCombo->currentText().toStdString()
                                  : std::string();
  std::string error;
  auto filter = ParseHistoryFilter(mac, since, outcome, error);
  // `problem` is written only on failure, and the returned nullopt signals that failure to the
  // caller.
  if (!filter) problem = Qs(error);
  return filter;
}

void HistoryDialog::Refresh() {
  // Details are cleared first because the selected row may change or vanish. This also happens
  // when the filter does not parse.
  ui_->details->clear();
  // The store is opened on each refresh. On failure the table is emptied and export is disabled,
  // so no stale rows can be exported.
  if (!history_->Open()) {
    model_->SetRows({});
    ui_->statusLabel->setText(QStringLiteral("History not available: ") + Qs(history_->error()));
    ui_->exportButton->setEnabled(false);
    return;
  }
  QString problem;
  const auto filter = CurrentFilter(problem);
  if (!filter) {
    // A MAC address half typed: the table stays as it was until the address is whole.
    ui_->statusLabel->setText(problem);
    // The export button keeps its state here, matching the rows still shown.
    return;
  }
  auto entries = history_->store()->FindSummaries(*filter);
  if (!entries) {
    model_->SetRows({});
    ui_->statusLabel->setText(Qs(history_->store()->error()));
    ui_->exportButton->setEnabled(false);
    return;
  }
  // The count is read before the move, because the move empties `entries`.
  const auto count = entries->rows.size();
  model_->SetRows(std::move(*entries));
  ui_->statusLabel->setText(count == 1 ? QStringLiteral("1 record")
                                       : QStringLiteral("%1 records").arg(count));
  // Export is offered only when at least one row is shown.
  ui_->exportButton->setEnabled(count > 0);
}

void HistoryDialog::RefreshBridges() {
  // Old rows are dropped first, so either failure below leaves the view empty.
  bridges_->removeRows(0, bridges_->rowCount());
  if (!history_->Open()) {
    ui_->statusLabel->setText(QStringLiteral("History not available: ") + Qs(history_->error()));
    return;
  }
  const auto bridges = history_->store()->FindBridges();
  if (!bridges) {
    ui_->statusLabel->setText(Qs(history_->store()->error()));
    return;
  }
  // Sorting is off while appending, so the view does not re-sort after each insertion. Re-enabling
  // it afterwards sorts once by the current indicator, which starts as MAC ascending.
  ui_->bridgesTable->setSortingEnabled(false);
  for (const BridgeSummary& bridge : *bridges) {
    QList<QStandardItem*> row;
    row << new QStandardItem(Qs(bridge.a_mac))
        << new QStandardItem(Qs(bridge.last_version.empty() ? "-" : bridge.last_version))
        << new QStandardItem(Qs(bridge.last_operation))
        << new QStandardItem(Qs(std::string(RecordOutcomeName(bridge.last_outcome))))
        << new QStandardItem(
               Qs(bridge.last_at).replace(QLatin1Char('T'), QLatin1Char(' ')).left(19));
    auto* count = new QStandardItem;
    // Stored as a number under DisplayRole, so the column sorts numerically: 9 before 10, not text
    // order.
    count->setData(QVariant::fromValue<qlonglong>(bridge.operations), Qt::DisplayRole);
    row << count;
    bridges_->appendRow(row);
  }
  ui_->bridgesTable->setSortingEnabled(true);
  ui_->statusLabel->setText(bridges->size() == 1
                                ? QStringLiteral("1 bridge")
                                : QStringLiteral("%1 bridges").arg(bridges->size()));
}

void HistoryDialog::ShowBridgeOperations(int row) {
  const QStandardItem* mac = bridges_->item(row, kBridgeMac);
  // Rows outside the model give a null item and nothing happens.
  if (!mac) return;
  // Clearing the date and outcome filters lets every operation of the bridge show. Each change may
  // itself trigger a Refresh.
  ui_->sinceCheck->setChecked(false);
  ui_->outcomeCombo->setCurrentIndex(0);
  // Through textChanged this runs Refresh with the bridge's MAC, unless the text was already the
  // same.
  ui_->macEdit->setText(mac->text());
  // Switching pages triggers another Refresh through the currentChanged handler.
  ui_->views->setCurrentWidget(ui_->operationsPage);
}

void HistoryDialog::ShowDetails() {
  const QModelIndex current = ui_->table->currentIndex();
  // store() is null when the history has not opened.
  if (!current.isValid() || !history_->store()) {
    ui_->details->clear();
    return;
  }
  // model_->Id maps the shown row through the current sort to the record id, so details match the
  // row clicked.
  const auto entry = history_->store()->Get(model_->Id(current.row()));
  ui_->details->setPlainText(entry ? Qs(HistoryDetailsText(*entry))
                                   : Qs(history_->store()->error()));
}

// Rows are read in model order, so the CSV follows the current sort.
QString HistoryDialog::ExportCsvTo(const QString& path) {
  if (!history_->store()) return Qs(history_->error());
  // The table holds only what it shows; every field comes from the file again.
  std::vector<OperationEntry> entries;
  entries.reserve(static_cast<std::size_t>(model_->rowCount()));
  for (int row = 0; row < model_->rowCount(); ++row) {
    auto entry = history_->store()->Get(model_->Id(row));
    // One failed read aborts the export before the file is opened, so no partial CSV is written.
    if (!entry) return Qs(history_->store()->error());
    entries.push_back(std::move(*entry));
  }
  const std::string csv = HistoryCsv(entries);
  QFile file(path);
  // Truncate replaces any existing file at `path`.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
  }
  // A short write or a failed flush counts as failure, with the file's error text.
  if (file.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size()) ||
      !file.flush()) {
    return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
  }
  return {};
}

void HistoryDialog::ExportCsvClick() {
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export CSV"),
                                                    QStringLiteral("history.csv"),
                                                    QStringLiteral("CSV files (*.csv)"));
  // An empty path means the save dialog was cancelled.
  if (path.isEmpty()) return;
  const QString error = ExportCsvTo(path);
  if (!error.isEmpty()) QMessageBox::warning(this, QStringLiteral("Export CSV"), error);
}
