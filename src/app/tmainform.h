// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: two tabs, the address editors, the interface panels and the action buttons.
// Handlers read widgets, call one operation and write widgets; the operations live in their
// modules.
#pragma once

#include <QWidget>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/main_state.h"
#include "net/interface_table.h"

class Desk;
class QComboBox;
class QLabel;
class History;
class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSettings;
class QTimer;
class QtDesk;

namespace Ui {
class TMainForm;
}

class TMainForm final : public QWidget {
  Q_OBJECT

 public:
  // What the window talks to; anything left null is the real thing (message boxes, libpcap, the
  // system adapter table).
  struct Sources {
    Desk* desk = nullptr;
    DeviceSource* devices = nullptr;
    AdapterSource* adapters = nullptr;
    // Where operations are recorded; null records nothing (History... still reads the file).
    History* history = nullptr;
    // Where a toolchain folder changed from the window is remembered; null: the user's settings.
    QSettings* settings = nullptr;
    // The chooser for "Toolchain folder..." (gets the folder in use, returns the new home folder or
    // nothing); null: the platform's folder chooser, refusing folders without Kernel.
    std::function<std::optional<std::string>(const std::string&)> choose_folder;
    // The member time limit of the window's own desk (the setting "member-timeout"); none: off.
    std::optional<std::chrono::milliseconds> member_timeout;
    // The question for "Member time limit..." (gets the limit in use, returns the new one in
    // seconds, 0 for none, or nothing on Cancel); null: an input dialog.
    std::function<std::optional<double>(std::optional<std::chrono::milliseconds>)> choose_time_limit;
    // Lines written under the toolchain line at the top of both logs (the demo says so there).
    std::vector<std::string> opening_lines;
  };

  explicit TMainForm(QWidget* owner = nullptr);
  TMainForm(const Sources& sources, QWidget* owner = nullptr);
  ~TMainForm() override;

  MainState& State() { return state_; }
  QTimer* Timer1() const { return timer_; }

  void AppendLog(QPlainTextEdit* memo, const std::string& text);

  // Address entry.
  bool ReadUpgradeTarget();
  bool ReadDiagTargets();
  void IncrementMacByte(QLineEdit* field);
  void DecrementMacByte(QLineEdit* field);

  // Interface readiness.
  void UpdateUpgradeReadiness();
  void UpdateDiagReadiness();
  void UpdateDhcpHint(QPlainTextEdit* memo);

  // Handlers.
  void ExitBtnClick();
  // The log memos' "Toolchain folder..." item.
  void ToolchainFolderClick();
  // The log memos' "Member time limit..." item: asks, applies and remembers the limit.
  void MemberTimeLimitClick();
  // The utility is asked to end (a signal): stop the running member without asking, close every
  // box, and close once the operation has returned.
  void QuitNow();
  void IFSelectUpgradeChange();
  void IFSelectDiagChange();
  void Timer1Timer();
  void DownloadBtnClick();
  void VersionBtnClick();
  void UpgradeMacQueryBtnClick();
  void DiagBtnClick();
  void DiagMacQueryBtnClick();
  bool PEEditKeyDown(QKeyEvent* key);
  bool UpgradeLogMemoKeyDown(QKeyEvent* key);
  void Amac4IncClick();
  void Amac4DecClick();
  void Amac5IncClick();
  void Amac5DecClick();
  void Amac6IncClick();
  void Amac6DecClick();
  void Lmac4IncClick();
  void Lmac4DecClick();
  void Lmac5IncClick();
  void Lmac5DecClick();
  void Lmac6IncClick();
  void Lmac6DecClick();
  void Rmac4IncClick();
  void Rmac4DecClick();
  void Rmac5IncClick();
  void Rmac5DecClick();
  void Rmac6IncClick();
  void Rmac6DecClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  class Busy;

  void Construct();
  void Bind();
  void FillInterfaceList(QComboBox* list);
  int UpdateInterfaceStatus(QComboBox* list, QLabel* panel, PanelState& state);
  void ApplyReadiness();
  // Asked while a member runs and the window is to close; true to stop it and quit.
  bool AskStopAndQuit();
  // Runs a handler body; an error escaping it goes to the default error display.
  void Guarded(const std::function<void()>& body);
  // Runs an action handler's body under the guard.
  void RunOperation(const std::function<void()>& body);
  Log UpgradeLog();
  Log DiagLog();
  void WriteFields(const std::array<QLineEdit*, 6>& fields, const MacAddress& mac);
  // The log memos' History... item.
  void ShowHistory();

  // The Designer form; its generated header stays private to this library.
  std::unique_ptr<Ui::TMainForm> ui_;
  MainState state_;
  std::unique_ptr<Desk> own_desk_;
  std::unique_ptr<DeviceSource> own_devices_;
  std::unique_ptr<AdapterSource> own_adapters_;
  std::unique_ptr<History> own_history_;
  QSettings* settings_ = nullptr;
  std::unique_ptr<QSettings> own_settings_;
  std::function<std::optional<std::string>(const std::string&)> choose_folder_;
  std::function<std::optional<double>(std::optional<std::chrono::milliseconds>)>
      choose_time_limit_;
  std::optional<std::chrono::milliseconds> member_timeout_;
  History* history_ = nullptr;
  Desk* desk_ = nullptr;
  QtDesk* qt_desk_ = nullptr;  // the desk when it is the window's own kind, with the console
  std::unique_ptr<InterfaceTable> table_;
  PanelState upgrade_panel_;
  PanelState diag_panel_;
  bool upgrade_ready_ = false;
  bool diag_ready_ = false;
  bool busy_ = false;
  bool close_requested_ = false;
  QTimer* timer_ = nullptr;
};

// The one main window of the process.
