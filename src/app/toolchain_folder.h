// SPDX-License-Identifier: GPL-3.0-or-later
// The toolchain folder (the home folder that holds Kernel): the chooser that refuses a folder
// without Kernel and says why, and the change of folder from the running window.
#pragma once

#include <functional>
#include <optional>
#include <string>

class QSettings;
class QWidget;

// Shows a folder chooser and returns the picked folder, or nothing on Cancel.
using PickFolder = std::function<std::optional<std::string>()>;
// Tells the user why a picked folder was refused (then the chooser shows again).
using RefuseFolder = std::function<void(const std::string& why)>;

// Why `picked` cannot serve as the toolchain folder; nothing when it can (it holds Kernel, or it
// is the Kernel folder itself and its parent is meant).
std::optional<std::string> WhyNotToolchainFolder(const std::string& picked);

// Asks with `pick` until a usable folder is picked or the user cancels; every refusal goes to
// `refuse` first. The home folder meant by the pick (the parent when Kernel itself was picked).
std::optional<std::string> AskToolchainFolder(const PickFolder& pick, const RefuseFolder& refuse);

// The same with the platform's folder chooser (starting in `start_dir`) and a warning box.
std::optional<std::string> AskToolchainFolderDialog(QWidget* owner, const std::string& start_dir);

// Makes `home` the current directory and remembers it for later starts; the error text when the
// folder cannot be entered (then nothing changes).
std::optional<std::string> SwitchToolchainFolder(const std::string& home, QSettings& settings);

// The log line that names the folder the toolchain is run from.
std::string ToolchainLogLine(const std::string& home);

inline constexpr char kToolchainFolderItem[] = "Toolchain folder...";
inline constexpr char kToolchainFolderCaption[] = "Toolchain folder";
