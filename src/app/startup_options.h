// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up before the window: the command line, the display and current-directory checks, and the
// choice of the home folder (the one that holds the Kernel toolchain).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QSettings;

// Exit statuses of a start that ends before the window.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// The application's identity, shared by the desktop entry, the metainfo and QSettings.
inline constexpr char kApplicationId[] = "io.github.vorupgrade.VorUpgrade";
inline constexpr char kProgramName[] = "vor-upgrade";

struct StartupOptions {
  // Set when the start ends here: the text for standard output or error and the status.
  std::optional<int> exit_status;
  std::string message;  // printed to standard output for status 0, else to standard error
  // -C DIR / --home DIR, as given.
  std::optional<std::string> home;
  // --member-timeout SECONDS: this start's member time limit (else the setting's, if any).
  std::optional<std::chrono::milliseconds> member_timeout;
  // --demo: the simulated toolchain laid out in the user's demo folder is the home folder.
  bool demo = false;
  // --no-history: operations are not recorded (the History dialog still reads the file).
  bool no_history = false;
  // The arguments left for Qt (the program name and Qt's own options such as -platform).
  std::vector<std::string> qt_arguments;
};

// Parses the command line (argv[0] first). Qt's own options (-platform NAME, -style NAME, ...) are
// passed on untouched; --help and --version end the start with status 0; an unknown option or a
// stray argument ends it with a message and status 2.
StartupOptions ParseStartupOptions(const std::vector<std::string>& argv);

// Environment lookup, so the checks can be tested without touching the process's environment.
using EnvLookup = std::function<std::optional<std::string>(const char*)>;
EnvLookup ProcessEnvironment();

// The message for a start without a usable display, or nullopt when the chosen platform has one
// (or needs none: offscreen, minimal, vnc...). The platform comes from -platform among
// `qt_arguments`, else QT_QPA_PLATFORM, else Qt's default (X11 or Wayland).
std::optional<std::string> NoDisplayMessage(const std::vector<std::string>& qt_arguments,
                                            const EnvLookup& env);
inline constexpr char kNoDisplayMessage[] =
    "no display: set DISPLAY or WAYLAND_DISPLAY, or use the command-line front end";

// Whether the window should keep libdbus from starting a session bus of its own. With no session
// bus to be found, the first connection makes libdbus run `dbus-launch --autolaunch`, which, when
// it cannot write to $HOME, holds the start up for three seconds before it gives up.
bool ShouldDisableBusAutolaunch(const EnvLookup& env, const std::function<bool(const std::string&)>& exists,
                                const std::function<bool(const std::string&)>& writable);
// Applies it to this process: DBUS_SESSION_BUS_ADDRESS=disabled: when the above holds.
void AvoidBusAutolaunch();

// Checks that the current directory still exists and can be read; the error message otherwise.
std::optional<std::string> CurrentDirectoryProblem();

// Makes `dir` the current directory; the error message when it cannot.
std::optional<std::string> EnterFolder(const std::string& dir);

// Whether `dir` holds a Kernel folder.
bool HoldsKernel(const std::string& dir);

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
// Names the application (QSettings, the desktop entry it belongs to) and sets the window icon.
void SetApplicationIdentity();
// The folder chooser the window uses.
std::optional<std::string> AskForHomeFolder();
