// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: construction, the guard while an operation runs, and the handlers.
#include "app/tmainform.h"

#include "ui_tmainform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "app/address_entry.h"
#include "app/form_access.h"
#include "app/form_style.h"
#include "app/qt_desk.h"
#include "app/toolchain_folder.h"
#include "app/window_settings.h"
#include "app/window_place.h"
#include "common/desk.h"
#include "common/kit.h"
#include "console/console_window.h"
#include "diag/link_diagnostic.h"
#include "diag/remote_target.h"
#include "history/operation_records.h"
#include "history/recording_desk.h"
#include "history/ui/history_dialog.h"
#include "history/ui/memo_menu.h"
#ifdef __linux__
#include "net/linux/network_manager.h"
#endif
#include "bridge/mac_query.h"
#include "bridge/version.h"
#include "toolchain/kernel_folder.h"
#include "toolchain/kernel_lock.h"
#include "upgrade/hardware_check.h"
#include "upgrade/upgrade.h"


namespace {

// Start of the window title; Construct appends the utility version and then the hardware
// configuration in parentheses.
constexpr char kWindowTitle[] = "VOR Firmware Upgrade Utility Version ";
// Caption of the default error display, as the application names itself.
constexpr char kApplicationTitle[] = "VOR Firmware Upgrade Utility";
// Milliseconds between refreshes of both tabs' interface status, so the lookup runs once a second.
constexpr int kTimerInterval = 1000;
// Where the window opens on the screen, where it fits.
constexpr int kLeft = 106;
constexpr int kTop = 129;

// A string_view need not end in a terminator, so its length is passed along with the data.
QString Latin1(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The field's text in the local 8-bit encoding, the form that the std::string helpers in this file
// take.
std::string Text(const QLineEdit* edit) { return edit->text().toLocal8Bit().toStdString(); }

// A result field shows its text from the beginning, as a technician reads it.
void ShowResult(QLineEdit* field, const std::string& text) {
  field->setText(QString::fromLocal8Bit(text));
  // setText leaves the cursor at the end, which would scroll a long result so that only its tail
  // shows.
  field->setCursorPosition(0);
}

// currentIndex is -1 when the list is empty or nothing is chosen; that becomes nothing, so callers
// never index with a negative slot.
std::optional<std::size_t> SelectedSlot(const QComboBox* list) {
  if (list->currentIndex() < 0) return std::nullopt;
  return static_cast<std::size_t>(list->currentIndex());
}

// A window operation's history record as it starts, once the tab's fields are read.
OperationStart WindowStart(const MainState& state, const char* operation, const QComboBox* list,
                           const MacAddress& a_mac, std::optional<MacAddress> b_mac) {
  // interface_name starts empty and is filled only when the selected slot names a known interface.
  OperationStart start{FrontEnd::kWindow, operation, {}, state.InterfaceIp, a_mac, b_mac};
  const auto slot = SelectedSlot(list);
  // A slot past the end of the interface list leaves the name empty instead of reading out of
  // range; for example, index 2 with two interfaces known.
  if (slot && *slot < state.Interfaces.size()) {
    start.interface_name = state.Interfaces[*slot].DeviceName;
  }
  return start;
}

}  // namespace

// Keeps every control that could start a second operation disabled while one runs, shows the wait
// cursor, and carries out a close request once the operation has returned.
class TMainForm::Busy {
 public:
  // busy_ is set before ApplyReadiness, so the action buttons, steppers and lists are disabled at
  // once.
  explicit Busy(TMainForm& form) : form_(form) {
    form_.busy_ = true;
    form_.ApplyReadiness();
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~Busy() {
    QApplication::restoreOverrideCursor();
    form_.busy_ = false;
    form_.ApplyReadiness();
    if (form_.close_requested_) {
      // The close is queued so it runs after the handler that owns this guard has fully returned;
      // closeEvent then finds busy_ false and accepts.
      QMetaObject::invokeMethod(&form_, &QWidget::close, Qt::QueuedConnection);
    }
  }
  // A copy would run the destructor twice, restoring the override cursor once too often and
  // clearing busy_ while the operation still runs.
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  TMainForm& form_;
};

// Delegates with every source null, so the window builds its own desk, device source, adapter
// source and history.
TMainForm::TMainForm(QWidget* owner) : TMainForm(Sources{}, owner) {}

TMainForm::TMainForm(const Sources& sources, QWidget* owner)
    : QWidget(owner), ui_(std::make_unique<Ui::TMainForm>()) {
  // Each source left null is replaced by an owned default; the raw pointer is what the window
  // uses, and the own_ member only keeps the object alive.
  desk_ = sources.desk;
  if (!desk_) {
    own_desk_ = std::make_unique<QtDesk>(this);
    desk_ = own_desk_.get();
  }
  DeviceSource* devices = sources.devices;
  if (!devices) {
    own_devices_ = MakeCaptureDeviceSource();
    devices = own_devices_.get();
  }
  AdapterSource* adapters = sources.adapters;
  if (!adapters) {
#ifdef __linux__
    // NetworkManager knows an interface is DHCP before its lease arrives.
    own_adapters_ = MakeSystemAdapterSource(std::make_unique<NetworkManagerDhcp>());
#else
    own_adapters_ = MakeSystemAdapterSource();
#endif
    adapters = own_adapters_.get();
  }
  history_ = sources.history;
  if (!history_) {
    own_history_ = std::make_unique<History>(HistoryOptions{false, {}});
    history_ = own_history_.get();
  }
  settings_ = sources.settings;
  choose_folder_ = sources.choose_folder;
  // Null when the desk is not a QtDesk; the member time limit, running-member question, console
  // and quit paths are then skipped.
  qt_desk_ = dynamic_cast<QtDesk*>(desk_);
  choose_time_limit_ = sources.choose_time_limit;
  member_timeout_ = sources.member_timeout;
  // The desk gets the starting limit before any operation can run.
  if (qt_desk_) qt_desk_->SetMemberTimeout(member_timeout_);
  // state_ is passed by reference, so the table's lookups and the handlers work on the same
  // MainState.
  table_ = std::make_unique<InterfaceTable>(state_, *desk_, *devices, *adapters);
  InstallWindowAccessibility();
  Construct();
  // Appended after Construct, so these lines land below the toolchain line in both logs.
  for (const std::string& line : sources.opening_lines) {
    AppendLog(ui_->UpgradeLogMemo, line);
    AppendLog(ui_->DiagLogMemo, line);
  }
  PlaceOnScreen(this, QPoint(kLeft, kTop));
}

TMainForm::~TMainForm() {
}

void TMainForm::Construct() {
  ui_->setupUi(this);
  // A margin-free layout makes the page control fill the whole window.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ui_->PageControl1);
  ApplyFormStyle(*ui_);
  NameControls(*ui_);
  timer_ = new QTimer(this);
  timer_->setInterval(kTimerInterval);
  // Bind connects timer_'s timeout, so the timer must exist before Bind runs.
  Bind();

  state_.InterfaceIp.clear();
  state_.HomeDir.clear();
  setWindowTitle(Latin1(kWindowTitle) + Latin1(kUtilityVersion) + " (" +
                 Latin1(kKitHardwareConfig) + ")");
  // The home folder is the current directory at start; the toolchain line in both logs names it.
  state_.HomeDir = CurrentDirectory();
  AppendLog(ui_->UpgradeLogMemo, ToolchainLogLine(state_.HomeDir));
  AppendLog(ui_->DiagLogMemo, ToolchainLogLine(state_.HomeDir));
  FillInterfaceList(ui_->IFSelectUpgrade);
  FillInterfaceList(ui_->IFSelectDiag);
  // Both tabs get a lookup now, so the buttons are right before the first timer tick a second
  // later.
  UpdateUpgradeReadiness();
  UpdateDiagReadiness();
  UpdateDhcpHint(ui_->MemoDiag);
  UpdateDhcpHint(ui_->UpgradeStatusMemo);
  // Started only after the lists are filled, so the first tick finds a selection where one exists.
  timer_->start();
  ui_->PageControl1->setTabVisible(ui_->PageControl1->indexOf(ui_->Diagnostic), true);
  // The upgrade tab is the one shown first.
  ui_->PageControl1->setCurrentWidget(ui_->UpgradeSheet);
}

void TMainForm::Bind() {
  connect(ui_->IFSelectUpgrade, &QComboBox::activated, this, &TMainForm::IFSelectUpgradeChange);
  connect(ui_->IFSelectDiag, &QComboBox::activated, this, &TMainForm::IFSelectDiagChange);
  connect(timer_, &QTimer::timeout, this, &TMainForm::Timer1Timer);
  connect(ui_->DownloadBtn, &QPushButton::clicked, this, &TMainForm::DownloadBtnClick);
  connect(ui_->VersionBtn, &QPushButton::clicked, this, &TMainForm::VersionBtnClick);
  connect(ui_->UpgradeMacQueryBtn, &QPushButton::clicked, this, &TMainForm::UpgradeMacQueryBtnClick);
  connect(ui_->DiagBtn, &QPushButton::clicked, this, &TMainForm::DiagBtnClick);
  connect(ui_->DiagMacQueryBtn, &QPushButton::clicked, this, &TMainForm::DiagMacQueryBtnClick);
  connect(ui_->ExitBtn, &QPushButton::clicked, this, &TMainForm::ExitBtnClick);
  // Button14 is a second exit button bound to the same handler.
  connect(ui_->Button14, &QPushButton::clicked, this, &TMainForm::ExitBtnClick);
  // Each stepper button is paired with its own handler, three address rows times bytes 4 to 6
  // times up and down, and the loop connects all eighteen.
  const std::pair<QPushButton*, void (TMainForm::*)()> steppers[] = {
      {ui_->Amac4Inc, &TMainForm::Amac4IncClick}, {ui_->Amac4Dec, &TMainForm::Amac4DecClick},
      {ui_->Amac5Inc, &TMainForm::Amac5IncClick}, {ui_->Amac5Dec, &TMainForm::Amac5DecClick},
      {ui_->Amac6Inc, &TMainForm::Amac6IncClick}, {ui_->Amac6Dec, &TMainForm::Amac6DecClick},
      {ui_->Lmac4Inc, &TMainForm::Lmac4IncClick}, {ui_->Lmac4Dec, &TMainForm::Lmac4DecClick},
      {ui_->Lmac5Inc, &TMainForm::Lmac5IncClick}, {ui_->Lmac5Dec, &TMainForm::Lmac5DecClick},
      {ui_->Lmac6Inc, &TMainForm::Lmac6IncClick}, {ui_->Lmac6Dec, &TMainForm::Lmac6DecClick},
      {ui_->Rmac4Inc, &TMainForm::Rmac4IncClick}, {ui_->Rmac4Dec, &TMainForm::Rmac4DecClick},
      {ui_->Rmac5Inc, &TMainForm::Rmac5IncClick}, {ui_->Rmac5Dec, &TMainForm::Rmac5DecClick},
      {ui_->Rmac6Inc, &TMainForm::Rmac6IncClick}, {ui_->Rmac6Dec, &TMainForm::Rmac6DecClick},
  };
  for (const auto& [button, handler] : steppers) {
    connect(button, &QPushButton::clicked, this, handler);
  }
  // Key presses on these three widgets reach eventFilter first, for the reveal chord.
  ui_->PEEdit->installEventFilter(this);
  ui_->UpgradeLogMemo->installEventFilter(this);
  ui_->DiagLogMemo->installEventFilter(this);
  // Both log memos get the same four callbacks; the third reports whether the window is idle.
  const MemoMenuItems items{[this] { ShowHistory(); }, [this] { ToolchainFolderClick(); },
                            [this] { return !busy_; }, [this] { MemberTimeLimitClick(); }};
  AddMemoItems(ui_->UpgradeLogMemo, items);
  AddMemoItems(ui_->DiagLogMemo, items);
}

void TMainForm::MemberTimeLimitClick() {
  if (busy_) return;  // the running member keeps the limit it started with
  // Stays empty on Cancel, and then nothing changes.
  std::optional<double> seconds;
  if (choose_time_limit_) {
    seconds = choose_time_limit_(member_timeout_);
  } else {
    bool ok = false;
    // The dialog opens at the current limit in seconds, so 90000 ms shows as 90.0 and no limit
    // shows as 0; it accepts 0 up to one week with one decimal place.
    const double value = QInputDialog::getDouble(
        this, QStringLiteral("Member time limit"),
        QStringLiteral("Seconds a toolchain member may run before it is stopped\n"
                       "(program_flash.bat too, without asking; 0: no limit):"),
        member_timeout_ ? static_cast<double>(member_timeout_->count()) / 1000.0 : 0.0, 0.0,
        7 * 24 * 3600.0, 1, &ok);
    if (ok) seconds = value;
  }
  // The question ran an event loop; if an operation started meanwhile, the new limit is dropped,
  // just as at the top.
  if (!seconds || busy_) return;
  // Seconds become milliseconds rounded to the nearest value: 1.2346 s gives 1234.6 + 0.5 =
  // 1235.1, truncated to 1235 ms, while 0 clears the limit.
  member_timeout_ = *seconds > 0 ? std::optional<std::chrono::milliseconds>(
                                       static_cast<long long>(*seconds * 1000.0 + 0.5))
                                 : std::nullopt;
  if (qt_desk_) qt_desk_->SetMemberTimeout(member_timeout_);
  // The settings object is made only when first needed and is then kept for later changes.
  if (!settings_) {
    own_settings_ = std::make_unique<QSettings>();
    settings_ = own_settings_.get();
  }
  SetMemberTimeoutSetting(*settings_, member_timeout_);
}

void TMainForm::ToolchainFolderClick() {
  if (busy_) return;  // the running operation keeps the folder it started with
  // An injected chooser replaces the dialog; either one gets the folder in use as its start.
  const std::optional<std::string> home = choose_folder_
                                              ? choose_folder_(state_.HomeDir)
                                              : AskToolchainFolderDialog(this, state_.HomeDir);
  // The chooser ran an event loop, so busy_ is checked again before anything is switched.
  if (!home || busy_) return;
  if (!settings_) {
    own_settings_ = std::make_unique<QSettings>();
    settings_ = own_settings_.get();
  }
  // On failure the box shows the reason, and HomeDir and the logs stay as they were.
  if (std::optional<std::string> problem = SwitchToolchainFolder(*home, *settings_)) {
    desk_->ShowError(*problem, kToolchainFolderCaption);
    return;
  }
  // HomeDir is read back from the current directory rather than taken from the chosen string.
  state_.HomeDir = CurrentDirectory();
  AppendLog(ui_->UpgradeLogMemo, ToolchainLogLine(state_.HomeDir));
  AppendLog(ui_->DiagLogMemo, ToolchainLogLine(state_.HomeDir));
}

void TMainForm::ShowHistory() {
  HistoryDialog dialog(*history_, this);
  // Runs modally and returns when the dialog is closed.
  dialog.exec();
}

// --- logging and errors -----------------------------------------------------------------------

void TMainForm::AppendLog(QPlainTextEdit* memo, const std::string& text) {
  memo->appendPlainText(QString::fromLocal8Bit(text));
}

// The Log keeps a pointer to this window, so it must not outlive the window.
Log TMainForm::UpgradeLog() {
  return Log([this](const std::string& line) { AppendLog(ui_->UpgradeLogMemo, line); });
}

Log TMainForm::DiagLog() {
  return Log([this](const std::string& line) { AppendLog(ui_->DiagLogMemo, line); });
}

void TMainForm::Guarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    // Only std::exception is caught; its text goes to a box captioned with the application title,
    // and the handler ends there.
    desk_->ShowError(error.what(), kApplicationTitle);
  }
}

// --- interface readiness ----------------------------------------------------------------------

void TMainForm::FillInterfaceList(QComboBox* list) {
  // A failure has shown its box; the list stays empty.
  for (const std::string& label : table_->FillInterfaceList().value_or(std::vector<std::string>{})) {
    list->addItem(QString::fromLocal8Bit(label));
  }
  // Selecting the first entry gives the readiness lookup a slot; an empty list keeps index -1 and
  // reads as no selection.
  if (list->count() > 0) list->setCurrentIndex(0);
}

int TMainForm::UpdateInterfaceStatus(QComboBox* list, QLabel* panel, PanelState& state) {
  // The table updates the tab's panel state in place and returns a status; ShowPanel then draws
  // the panel from that state.
  int ready = table_->UpdateInterfaceStatus(SelectedSlot(list), state);
  ShowPanel(panel, state);
  return ready;
}

void TMainForm::UpdateUpgradeReadiness() {
  // Only a status of exactly 1 counts as ready; any other value disables the upgrade tab's action
  // buttons.
  upgrade_ready_ =
      UpdateInterfaceStatus(ui_->IFSelectUpgrade, ui_->IFStatusUpgrade, upgrade_panel_) == 1;
  ApplyReadiness();
}

void TMainForm::UpdateDiagReadiness() {
  diag_ready_ = UpdateInterfaceStatus(ui_->IFSelectDiag, ui_->IFStatusDiag, diag_panel_) == 1;
  ApplyReadiness();
}

// While an operation runs nothing that could start another one is enabled; afterwards the buttons
// follow the last lookup of their tab's interface.
void TMainForm::ApplyReadiness() {
  const bool idle = !busy_;
  for (QWidget* w : {static_cast<QWidget*>(ui_->DownloadBtn), static_cast<QWidget*>(ui_->VersionBtn),
                     static_cast<QWidget*>(ui_->UpgradeMacQueryBtn)}) {
    // The three upgrade buttons all follow the upgrade tab's readiness.
    w->setEnabled(idle && upgrade_ready_);
  }
  ui_->DiagBtn->setEnabled(idle && diag_ready_);
  ui_->DiagMacQueryBtn->setEnabled(idle && diag_ready_);
  // Steppers and interface lists depend only on idleness, not on readiness.
  for (QWidget* w : StepButtons(*ui_)) w->setEnabled(idle);
  ui_->IFSelectUpgrade->setEnabled(idle);
  ui_->IFSelectDiag->setEnabled(idle);
}

// MainState holds one DhcpPending value, so the hint on either tab reflects the latest lookup; it
// shows only when the value is 1.
void TMainForm::UpdateDhcpHint(QPlainTextEdit* memo) { memo->setVisible(state_.DhcpPending == 1); }

void TMainForm::IFSelectUpgradeChange() {
  UpdateUpgradeReadiness();
  UpdateDhcpHint(ui_->UpgradeStatusMemo);
}

void TMainForm::IFSelectDiagChange() {
  UpdateDiagReadiness();
  UpdateDhcpHint(ui_->MemoDiag);
}

// Runs on every tick, including while an operation is busy; the buttons stay disabled then because
// ApplyReadiness requires idle.
void TMainForm::Timer1Timer() {
  UpdateUpgradeReadiness();
  UpdateDhcpHint(ui_->UpgradeStatusMemo);
  UpdateDiagReadiness();
  UpdateDhcpHint(ui_->MemoDiag);
}

// --- address entry ----------------------------------------------------------------------------

bool TMainForm::ReadUpgradeTarget() {
  // The row pairs the six typed fields with a pointer to state_.UpgradeMac.
  AddressRow row{{}, &state_.UpgradeMac};
  const auto fields = AmacFields(*ui_);
  for (std::size_t i = 0; i < 6; ++i) row.fields[i] = Text(fields[i]);
  // A false result makes the calling handler return before any history record is made.
  return ReadTargets(state_, *desk_, SelectedSlot(ui_->IFSelectUpgrade), {row});
}

bool TMainForm::ReadDiagTargets() {
  AddressRow local{{}, &state_.LocalMac};
  AddressRow remote{{}, &state_.RemoteMac};
  const auto lmac = LmacFields(*ui_);
  const auto rmac = RmacFields(*ui_);
  for (std::size_t i = 0; i < 6; ++i) {
    local.fields[i] = Text(lmac[i]);
    remote.fields[i] = Text(rmac[i]);
  }
  // Both rows go in one call, local first and then remote, with the diagnostic tab's selection.
  return ReadTargets(state_, *desk_, SelectedSlot(ui_->IFSelectDiag), {local, remote});
}

void TMainForm::IncrementMacByte(QLineEdit* field) {
  // Steps the field's text by one and writes the result back; the click handlers run it under
  // Guarded, so a thrown error shows a box.
  field->setText(QString::fromLatin1(StepByteField(Text(field), +1)));
}

void TMainForm::DecrementMacByte(QLineEdit* field) {
  field->setText(QString::fromLatin1(StepByteField(Text(field), -1)));
}

void TMainForm::WriteFields(const std::array<QLineEdit*, 6>& fields, const MacAddress& mac) {
  // All six bytes are written, not only the steppable bytes 4 to 6, so the fields show the whole
  // address that a query put into state_.
  for (std::size_t i = 0; i < 6; ++i)
    fields[i]->setText(QString::fromLatin1(ByteText(mac.bytes[i])));
}

void TMainForm::Amac4IncClick() {
  // Every stepper handler runs under Guarded in the same way, differing only in its field and
  // direction.
  Guarded([&] { IncrementMacByte(ui_->Amac4); });
}
void TMainForm::Amac4DecClick() {
  Guarded([&] { DecrementMacByte(ui_->Amac4); });
}
void TMainForm::Amac5IncClick() {
  Guarded([&] { IncrementMacByte(ui_->Amac5); });
}
void TMainForm::Amac5DecClick() {
  Guarded([&] { DecrementMacByte(ui_->Amac5); });
}
void TMainForm::Amac6IncClick() {
  Guarded([&] { IncrementMacByte(ui_->Amac6); });
}
void TMainForm::Amac6DecClick() {
  Guarded([&] { DecrementMacByte(ui_->Amac6); });
}
void TMainForm::Lmac4IncClick() {
  Guarded([&] { IncrementMacByte(ui_->Lmac4); });
}
void TMainForm::Lmac4DecClick() {
  Guarded([&] { DecrementMacByte(ui_->Lmac4); });
}
void TMainForm::Lmac5IncClick() {
  Guarded([&] { IncrementMacByte(ui_->Lmac5); });
}
void TMainForm::Lmac5DecClick() {
  Guarded([&] { DecrementMacByte(ui_->Lmac5); });
}
void TMainForm::Lmac6IncClick() {
  Guarded([&] { IncrementMacByte(ui_->Lmac6); });
}
void TMainForm::Lmac6DecClick() {
  Guarded([&] { DecrementMacByte(ui_->Lmac6); });
}
void TMainForm::Rmac4IncClick() {
  Guarded([&] { IncrementMacByte(ui_->Rmac4); });
}
void TMainForm::Rmac4DecClick() {
  Guarded([&] { DecrementMacByte(ui_->Rmac4); });
}
void TMainForm::Rmac5IncClick() {
  Guarded([&] { IncrementMacByte(ui_->Rmac5); });
}
void TMainForm::Rmac5DecClick() {
  Guarded([&] { DecrementMacByte(ui_->Rmac5); });
}
void TMainForm::Rmac6IncClick() {
  Guarded([&] { IncrementMacByte(ui_->Rmac6); });
}
void TMainForm::Rmac6DecClick() {
  Guarded([&] { DecrementMacByte(ui_->Rmac6); });
}

// --- operations -------------------------------------------------------------------------------

void TMainForm::RunOperation(const std::function<void()>& body) {
  // A second operation is refused silently, for example a click that arrives while one already
  // runs.
  if (busy_) return;
  // The guard is taken before the lock wait, so buttons are disabled and the wait cursor shows
  // while waiting; its destructor undoes this on every return path.
  Busy busy(*this);
  // One operation at a time on the Kernel folder, whichever instance runs it; Exit ends the wait.
  KernelLock toolchain(KernelPath(state_.HomeDir), "vor-upgrade");
  // Lock messages go to the log of the tab on show.
  const Log log = ui_->PageControl1->currentWidget() == ui_->Diagnostic ? DiagLog() : UpgradeLog();
  // The predicate lets a close request end the wait; kBusy ends the handler without running body.
  if (TakeKernelLock(toolchain, *desk_, log, [this] { return close_requested_; }) ==
      KernelLock::Attempt::kBusy) {
    return;
  }
  Guarded(body);
}

void TMainForm::DownloadBtnClick() {
  // [&] captures by reference, which holds because RunOperation calls the body before it returns.
  RunOperation([&] {
    if (!ReadUpgradeTarget()) return;
    RecordedOperation op(
        *history_, WindowStart(state_, "Download", ui_->IFSelectUpgrade, state_.UpgradeMac, {}),
        *desk_, UpgradeLog());
    // The operation runs on op's desk and log rather than the window's own, and its outcome is
    // stored in op's record.
    RecordOutcome(op.record(), Download(state_, op.desk(), op.log()));
  });
}

void TMainForm::VersionBtnClick() {
  RunOperation([&] {
    if (!ReadUpgradeTarget()) return;
    RecordedOperation op(
        *history_, WindowStart(state_, "Get Version", ui_->IFSelectUpgrade, state_.UpgradeMac, {}),
        *desk_, UpgradeLog());
    RecordOutcome(op.record(), GetVersion(state_, op.desk(), op.log()));
  });
}

void TMainForm::UpgradeMacQueryBtnClick() {
  RunOperation([&] {
    if (!ReadUpgradeTarget()) return;
    RecordedOperation op(*history_,
                         WindowStart(state_, "query", ui_->IFSelectUpgrade, state_.UpgradeMac, {}),
                         *desk_, UpgradeLog());
    RecordOutcome(op.record(), QueryUpgradeMac(state_, op.desk(), op.log()));
    // Written back after the outcome is recorded, whatever it was, so the fields show
    // state_.UpgradeMac as the query left it.
    WriteFields(AmacFields(*ui_), state_.UpgradeMac);
  });
}

void TMainForm::DiagBtnClick() {
  RunOperation([&] {
    if (!ReadDiagTargets()) return;
    RecordedOperation op(
        *history_,
        WindowStart(state_, "Diagnose", ui_->IFSelectDiag, state_.LocalMac, state_.RemoteMac),
        *desk_, DiagLog());
    // The first callback reads the PE field when the diagnostic asks for it; the second writes
    // each set of figures to the result fields.
    const DiagnosticOutcome outcome = RunLinkDiagnostic(
        state_, op.desk(), [this] { return Text(ui_->DiagPEEdit); }, op.log(),
        [this](const DiagFigures& figures) {
          ShowFigure(ui_->SNREdit, figures.snr);
          ShowFigure(ui_->PEREdit, figures.per);
          // The PE text goes through ShowResult, so it shows from its start.
          ShowResult(ui_->PEEdit, figures.pe);
        });
    RecordOutcome(op.record(), outcome);
  });
}

void TMainForm::DiagMacQueryBtnClick() {
  RunOperation([&] {
    if (!ReadDiagTargets()) return;
    RecordedOperation op(
        *history_,
        WindowStart(state_, "query", ui_->IFSelectDiag, state_.LocalMac, state_.RemoteMac), *desk_,
        DiagLog());
    // No log is passed to this query; both address rows are refreshed from state_ afterwards.
    RecordOutcome(op.record(), QueryDiagMacs(state_, op.desk()));
    WriteFields(LmacFields(*ui_), state_.LocalMac);
    WriteFields(RmacFields(*ui_), state_.RemoteMac);
  });
}

// --- exit and key chords ----------------------------------------------------------------------

void TMainForm::ExitBtnClick() { close(); }

void TMainForm::QuitNow() {
  // The desk quits first, so closeEvent sees Quitting() and does not ask.
  if (qt_desk_) qt_desk_->Quit();
  // A box open now would hold the operation, and with it the end, until someone answers it.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && window->isModal()) window->close();
  }
  // If an operation still runs, closeEvent sets close_requested_ and the Busy guard closes the
  // window later.
  close();
}

bool TMainForm::AskStopAndQuit() {
  // Reached only from closeEvent after it has found a running member, so qt_desk_ is set.
  const std::string& line = qt_desk_->RunningCommandLine();
  std::string text = "A toolchain program is still running:\n\n" + line + "\n\n";
  // A programming command gets the extra warning about the bridge.
  if (IsProgrammingCommand(line)) {
    text += "The bridge's flash is being programmed. Stopping now may leave the bridge unable to "
            "start until it is programmed again.\n\n";
  }
  text += "Stop it and quit?";
  return qt_desk_->AskYesNo(text, "Quit");
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (busy_) {
    const MemberControl* member = qt_desk_ ? qt_desk_->RunningMember() : nullptr;
    // Asks only when a member runs, is not already stopping and the desk is not quitting; a
    // QuitNow or a repeated close skips the question.
    if (member && !member->Stopping() && !qt_desk_->Quitting()) {
      // No keeps everything running, the member and the window.
      if (!AskStopAndQuit()) {
        event->ignore();
        return;
      }
      // Stops the member; the operation then returns and its guard ends.
      qt_desk_->Quit();
    }
  }
  // The question ran an event loop: the operation may have returned meanwhile.
  if (busy_) {
    // The running operation still needs the window; close once it has returned.
    close_requested_ = true;
    // Ignored for now; the Busy destructor posts the close again once busy_ is cleared.
    event->ignore();
    return;
  }
  // A console left open after a failure would keep the application running.
  if (qt_desk_) qt_desk_->HideConsole();
  // Stops the refresh ticks before the window goes.
  timer_->stop();
  event->accept();
}

namespace {

bool IsRevealChord(const QKeyEvent* key) {
  const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
  // Ctrl, Alt and Shift must all be held with P; other modifiers such as Meta are not checked.
  return key->key() == Qt::Key_P && (key->modifiers() & all) == all;
}

}  // namespace

bool TMainForm::PEEditKeyDown(QKeyEvent* key) {
  if (!IsRevealChord(key)) return false;
  ui_->PEGroupBox->show();
  // Shows the PE group box and brings it above its siblings.
  ui_->PEGroupBox->raise();
  return true;
}

bool TMainForm::UpgradeLogMemoKeyDown(QKeyEvent* key) {
  if (!IsRevealChord(key)) return false;
  // The diagnostic tab is made visible; the key is consumed.
  ui_->PageControl1->setTabVisible(ui_->PageControl1->indexOf(ui_->Diagnostic), true);
  return true;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // For PEEdit the chord is consumed, and any other key passes on to the field.
    if (watched == ui_->PEEdit) return PEEditKeyDown(key);
    if (watched == ui_->UpgradeLogMemo || watched == ui_->DiagLogMemo) {
      // Both log memos share the same chord handler.
      return UpgradeLogMemoKeyDown(key);
    }
  }
  return QWidget::eventFilter(watched, event);
}
