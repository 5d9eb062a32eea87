// SPDX-License-Identifier: GPL-3.0-or-later
// The home folder (the one that holds the Kernel toolchain): given, current, remembered or asked
// for, and remembered in the settings once chosen.
#pragma once

#include <functional>
#include <optional>
#include <string>

class QSettings;

// Makes `dir` the current directory, as the command line enters its home folder; the error message
// when it cannot.
std::optional<std::string> EnterFolder(const std::string& dir);

// Where the home folder comes from when the window starts.
enum class HomeSource {
  kCurrent,     // the current directory (it holds Kernel, or nothing better is known)
  kGiven,       // --home DIR
  kRemembered,  // the folder chosen at an earlier start
  kAsk,         // ask the user with a folder chooser
};
// --home DIR, named on the command line, comes first; then a current directory holding Kernel
// (it always beats the remembered folder); then a remembered folder that still holds Kernel; else
// ask.
HomeSource ChooseHomeSource(const std::string& current_dir, bool home_given,
                            const std::optional<std::string>& remembered);

// The folder remembered in `settings`, if any.
std::optional<std::string> RememberedHome(const QSettings& settings);
void RememberHome(QSettings& settings, const std::string& dir);

// What a folder picked in the chooser means: the folder itself when it holds Kernel, its parent
// when the Kernel folder itself was picked, else nothing.
std::optional<std::string> HomeFromChosenFolder(const std::string& chosen);

inline constexpr char kChooseHomeTitle[] = "Choose the folder that holds the Kernel toolchain";

// Once the application object exists and before the window is built: makes the chosen home folder
// the current directory (the window takes HomeDir from it). `ask` shows the folder chooser and
// returns the picked folder, or nothing on Cancel; a usable pick is remembered in `settings`.
void SettleHomeFolder(bool home_given, QSettings& settings,
                      const std::function<std::optional<std::string>()>& ask);
// The folder chooser the window uses.
std::optional<std::string> AskForHomeFolder();
