// SPDX-License-Identifier: GPL-3.0-or-later
// Program entry: the command line and start-up checks, the application object, the home folder,
// the main window and the message loop; the window's run always ends with exit code 0.
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QSettings>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/quit_signals.h"
#include "app/app_identity.h"
#include "app/current_directory.h"
#include "app/display_check.h"
#include "app/home_folder.h"
#include "app/startup_options.h"
#include "app/tmainform.h"
#include "toolchain/kernel_folder.h"
#include "app/toolchain_folder.h"
#include "app/window_settings.h"
#include "common/standard_streams.h"
#include "demo/demo_kernel.h"
#include "history/history.h"
#ifdef _WIN32
#include "app/win/dialog_font.h"
#include "app/win/parent_console.h"
#endif

namespace {

// Where texts printed before the window go. A Windows window program has no console of its own:
// it borrows its parent's only when it has something to say (attached from the start, a Ctrl+C
// typed there for another program would end the window too).
std::ostream& Out(bool error) {
#ifdef _WIN32
  UseParentConsole();
#endif
  return error ? std::cerr : std::cout;
}

}  // namespace

int main(int argc, char** argv) {
  EnsureStandardStreams();
  StartupOptions options = ParseStartupOptions(std::vector<std::string>(argv, argv + argc));
  if (options.exit_status) {
    Out(*options.exit_status != kExitOk) << options.message << '\n';
    return *options.exit_status;
  }
  std::vector<std::string> opening_lines;
  if (options.demo) {
    const DemoHome demo = PrepareDemo(RunningProgramPath(), ProcessEnvironment());
    if (!demo.error.empty()) {
      std::cerr << kProgramName << ": " << demo.error << '\n';
      return kExitFailure;
    }
    options.home = demo.folder;
    opening_lines.push_back(kDemoLogLine);
  }
  if (options.home) {
    if (std::optional<std::string> problem = EnterFolder(*options.home)) {
      Out(true) << kProgramName << ": " << *problem << '\n';
      return kExitFailure;
    }
    if (!HoldsKernel(".")) {
      Out(true) << kProgramName << ": warning: " << *options.home << " holds no Kernel folder\n";
    }
  }
  if (std::optional<std::string> problem = CurrentDirectoryProblem()) {
    Out(true) << kProgramName << ": " << *problem << '\n';
    return kExitFailure;
  }
#ifndef _WIN32
  // Qt would abort with a core dump; say plainly what is missing instead.
  if (std::optional<std::string> problem =
          NoDisplayMessage(options.qt_arguments, ProcessEnvironment())) {
    std::cerr << *problem << '\n';
    return kExitFailure;
  }

  AvoidBusAutolaunch();
#endif

  std::vector<char*> qt_argv;
  for (std::string& arg : options.qt_arguments) qt_argv.push_back(arg.data());
  qt_argv.push_back(nullptr);
  int qt_argc = static_cast<int>(qt_argv.size()) - 1;
  QApplication app(qt_argc, qt_argv.data());
#ifdef _WIN32
  SubstituteDialogFont();
#endif
  SetApplicationIdentity();
  QSettings settings;
  SettleHomeFolder(options.home.has_value(), settings, [] {
    return AskToolchainFolderDialog(nullptr, QDir::homePath().toLocal8Bit().toStdString());
  });

  try {
    // Operations are recorded unless --no-history; opening the history at start marks the records
    // an earlier run left open (it was killed or lost power mid-operation) as interrupted.
    History history(HistoryOptions{!options.no_history, {}});
    history.Open();
    TMainForm::Sources sources;
    sources.history = &history;
    sources.settings = &settings;
    sources.opening_lines = opening_lines;
    sources.member_timeout =
        options.member_timeout ? options.member_timeout : MemberTimeoutSetting(settings);
    TMainForm form(sources);
    WatchQuitSignals(&form, [&form] { form.QuitNow(); });
    form.show();
    app.exec();
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, QStringLiteral("VOR Firmware Upgrade Utility"),
                          QString::fromLocal8Bit(error.what()));
  }
  return 0;
}
