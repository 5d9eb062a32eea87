// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up before the window: command line, display and current-directory checks, home folder.
#include "app/startup_options.h"

#include <unistd.h>

#include <QCommandLineParser>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QSettings>
#include <QStringList>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "common/kit.h"

namespace {

// Key under which RememberedHome reads and RememberHome writes the home folder; both must use it
// for a pick to survive to the next start.
constexpr char kHomeKey[] = "home";

// Qt's own options that take a value, and those that take none (QGuiApplication and the xcb
// platform read them from the command line and remove them).
const std::set<std::string>& QtValueOptions() {
  // Qt options whose value may follow as the next argument; ParseStartupOptions then hands both
  // arguments to Qt. The set is built once, on the first call.
  static const std::set<std::string> options{"platform",        "platformpluginpath",
                                             "platformtheme",   "plugin",
                                             "style",           "stylesheet",
                                             "qwindowgeometry", "qwindowtitle",
                                             "qwindowicon",     "display",
                                             "geometry",        "session",
                                             "title",           "name",
                                             "qmljsdebugger"};
  return options;
}
// These are recognized only without "=value", so "-reverse=1" is not taken as Qt's and goes to the
// program's own parser.
const std::set<std::string>& QtFlagOptions() {
  static const std::set<std::string> options{"reverse", "nograb",      "dograb",
                                             "sync",    "widgetcount", "qt-reverse"};
  return options;
}

// The name of a Qt option written as -name, --name, -name=value or --name=value; empty otherwise.
std::string QtOptionName(const std::string& arg, bool& has_inline_value) {
  // Reset first so every empty return also reports no inline value.
  has_inline_value = false;
  if (arg.size() < 2 || arg[0] != '-') return {};
  // One or two leading dashes are stripped: "--style=fusion" becomes "style=fusion", then "style"
  // with has_inline_value true.
  std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
  const std::size_t equals = name.find('=');
  if (equals != std::string::npos) {
    name.resize(equals);
    has_inline_value = true;
  }
  // A flag written with '=' returns empty, but has_inline_value stays true for the caller.
  if (QtValueOptions().count(name) || (!has_inline_value && QtFlagOptions().count(name))) {
    return name;
  }
  return {};
}

// A variable that is set but empty counts as unset here.
bool NonEmpty(const EnvLookup& env, const char* name) {
  std::optional<std::string> value = env(name);
  return value && !value->empty();
}

std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace

// Splits argv in one pass: Qt's options, with their values, go to qt_arguments; everything else
// goes to `ours`, which QCommandLineParser then checks.
StartupOptions ParseStartupOptions(const std::vector<std::string>& argv) {
  StartupOptions result;
  QStringList ours;
  // The parser takes the first entry as the program name, so `ours` always starts with one.
  ours << (argv.empty() ? QString::fromLatin1(kProgramName) : QString::fromLocal8Bit(argv[0]));
  if (!argv.empty()) result.qt_arguments.push_back(argv[0]);
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    // Everything after "--" goes to `ours` without being sorted into Qt options.
    if (arg == "--") {
      for (++i; i < argv.size(); ++i) ours << QString::fromLocal8Bit(argv[i]);
      ours.insert(1, QStringLiteral("--"));
      break;
    }
    bool inline_value = false;
    const std::string qt_name = QtOptionName(arg, inline_value);
    if (qt_name.empty()) {
      ours << QString::fromLocal8Bit(arg);
      continue;
    }
    result.qt_arguments.push_back(arg);
    // "-platform offscreen" pushes both words and skips past the value; a trailing "-platform"
    // with nothing after it is pushed alone.
    if (!inline_value && QtValueOptions().count(qt_name) && i + 1 < argv.size()) {
      result.qt_arguments.push_back(argv[++i]);
    }
  }

  // Only -C/--home, --no-history, help and version are defined here; demo and member_timeout keep
  // their defaults in this function.
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Upgrades and diagnoses HPNA coax/phone-line Ethernet bridges through the Kernel toolchain.\n"
      "Qt's own options (-platform NAME, -style NAME, ...) are accepted as well."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption home(
      {QStringLiteral("C"), QStringLiteral("home")},
      QStringLiteral("The folder that holds the Kernel toolchain and the Tool folder."),
      QStringLiteral("DIR"));
  parser.addOption(home);
  const QCommandLineOption no_history(
      QStringLiteral("no-history"),
      QStringLiteral("Do not record the operations in the history file."));
  parser.addOption(no_history);

  const std::string program = kProgramName;
  // An unknown option or a missing option value ends the start with status 2 and a hint.
  if (!parser.parse(ours)) {
    result.exit_status = kExitUsage;
    result.message = program + ": " + parser.errorText().toStdString() + "\nTry '" + program +
                     " --help' for more information.";
    return result;
  }
  if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
    result.exit_status = kExitOk;
    // The parser names the program after argv[0] of an application object, which does not
    // exist yet: write the usage line here.
    QString text = parser.helpText().trimmed();
    // The parser's own first line is cut off at the first newline and replaced by one naming
    // kProgramName.
    text = QStringLiteral("Usage: %1 [options]").arg(QLatin1String(kProgramName)) +
           text.mid(text.indexOf(QLatin1Char('\n')));
    result.message = text.toStdString();
    return result;
  }
  if (parser.isSet(version)) {
    result.exit_status = kExitOk;
    result.message = program + " " + std::string(kUtilityVersion);
    return result;
  }
  // No positional arguments are accepted; only the first is named in the message.
  if (!parser.positionalArguments().isEmpty()) {
    result.exit_status = kExitUsage;
    result.message = program + ": unexpected argument '" +
                     parser.positionalArguments().first().toStdString() + "'\nTry '" + program +
                     " --help' for more information.";
    return result;
  }
  result.no_history = parser.isSet(no_history);
  // An explicitly empty DIR is a usage error rather than a silent stay in the current directory.
  if (parser.isSet(home)) {
    const std::string dir = parser.value(home).toLocal8Bit().toStdString();
    if (dir.empty()) {
      result.exit_status = kExitUsage;
      result.message = program + ": --home needs a folder";
      return result;
    }
    result.home = dir;
  }
  return result;
}

// The returned lookup calls getenv each time, so it sees later setenv calls; unset gives nullopt,
// set-but-empty gives "".
EnvLookup ProcessEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

// True only when no bus address is set, no bus socket exists under XDG_RUNTIME_DIR, and HOME is
// unset or not writable; the file checks come in as arguments, so the decision rests on them
// alone.
bool ShouldDisableBusAutolaunch(const EnvLookup& env,
                                const std::function<bool(const std::string&)>& exists,
                                const std::function<bool(const std::string&)>& writable) {
  // Mere presence counts, even an empty value.
  if (env("DBUS_SESSION_BUS_ADDRESS")) return false;
  const std::optional<std::string> runtime = env("XDG_RUNTIME_DIR");
  if (runtime && exists(*runtime + "/bus")) return false;  // the bus is found there, no launch
  const std::optional<std::string> home = env("HOME");
  // Example: no address, no runtime bus, HOME=/nonexistent not writable: true.
  return !home || !writable(*home);
}

void AvoidBusAutolaunch() {
#ifdef _WIN32
  // Windows has no session bus: nothing to launch.
#else
  const auto exists = [](const std::string& path) { return ::access(path.c_str(), F_OK) == 0; };
  const auto writable = [](const std::string& path) { return ::access(path.c_str(), W_OK) == 0; };
  // main calls this before the application object exists, so Qt reads the overwritten variable.
  if (ShouldDisableBusAutolaunch(ProcessEnvironment(), exists, writable)) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  }
#endif
}

// Later -platform or -display arguments override earlier ones; "-platform=offscreen" gives
// platform "offscreen".
std::optional<std::string> NoDisplayMessage(const std::vector<std::string>& qt_arguments,
                                            const EnvLookup& env) {
  std::string platform;
  bool display_option = false;
  for (std::size_t i = 0; i < qt_arguments.size(); ++i) {
    bool inline_value = false;
    const std::string name = QtOptionName(qt_arguments[i], inline_value);
    if (name != "platform" && name != "display") continue;
    std::string value;
    if (inline_value) {
      value = qt_arguments[i].substr(qt_arguments[i].find('=') + 1);
    } else if (i + 1 < qt_arguments.size()) {
      // The value is the next argument, where ParseStartupOptions kept it next to its option.
      value = qt_arguments[++i];
    }
    if (name == "platform") platform = value;
    if (name == "display" && !value.empty()) display_option = true;
  }
  // A platform named on the command line beats QT_QPA_PLATFORM.
  if (platform.empty()) platform = env("QT_QPA_PLATFORM").value_or("");

  // A non-empty -display value counts as an X11 display even without DISPLAY.
  const bool x11 = display_option || NonEmpty(env, "DISPLAY");
  const bool wayland = NonEmpty(env, "WAYLAND_DISPLAY");
  // With no platform named, any display server is enough.
  if (platform.empty()) {
    if (x11 || wayland) return std::nullopt;
    return std::string(kNoDisplayMessage);
  }
  // A list such as "wayland;xcb" is tried in order: one usable entry is enough.
  std::size_t start = 0;
  // The `<=` lets the last entry be read; the loop ends once start passes the end. "wayland;xcb"
  // with only DISPLAY set: "wayland" fails, "xcb" succeeds.
  while (start <= platform.size()) {
    std::size_t end = platform.find(';', start);
    if (end == std::string::npos) end = platform.size();
    const std::string entry = platform.substr(start, end - start);
    // Text after ':' is dropped, so "xcb:..." is judged as "xcb".
    const std::string name = entry.substr(0, entry.find(':'));
    if (name == "xcb") {
      if (x11) return std::nullopt;
    } else if (name.rfind("wayland", 0) == 0) {
      if (wayland) return std::nullopt;
    } else if (!name.empty()) {
      return std::nullopt;  // offscreen, minimal, vnc, eglfs...: no display server needed
    }
    start = end + 1;
  }
  return std::string(kNoDisplayMessage);
}

std::optional<std::string> CurrentDirectoryProblem() {
  std::error_code error;
  const std::filesystem::path cwd = std::filesystem::current_path(error);
  if (error) {
    // ENOENT gets its own message, with the --home way out.
    if (error.value() == ENOENT) {
      return std::string(
          "the current directory no longer exists (it was deleted); start from an existing "
          "folder or name one with --home DIR");
    }
    return "the current directory cannot be read: " + error.message();
  }
#ifndef _WIN32  // Windows' access() knows no X_OK; a folder that exists can be entered
  // Reading and entering the folder both need permission; errno is read right after the call.
  if (access(".", R_OK | X_OK) != 0) {
    return "the current directory " + cwd.string() + " cannot be read: " + ErrnoText(errno);
  }
#endif
  return std::nullopt;
}

std::optional<std::string> EnterFolder(const std::string& dir) {
  // chdir changes the whole process's current directory; a relative dir is resolved against the
  // previous one.
  if (chdir(dir.c_str()) != 0) {
    return "cannot use the folder " + dir + ": " + ErrnoText(errno);
  }
  return std::nullopt;
}

// The error_code overload returns false instead of throwing on an unreadable path; an empty dir is
// refused because "" / "Kernel" would test the current directory.
bool HoldsKernel(const std::string& dir) {
  std::error_code error;
  return !dir.empty() &&
         std::filesystem::is_directory(std::filesystem::path(dir) / "Kernel", error);
}

HomeSource ChooseHomeSource(const std::string& current_dir, bool home_given,
                            const std::optional<std::string>& remembered) {
  if (home_given) return HomeSource::kGiven;
  if (HoldsKernel(current_dir)) return HomeSource::kCurrent;
  // The remembered folder is checked again at each start; if its Kernel is gone, the user is
  // asked.
  if (remembered && HoldsKernel(*remembered)) return HomeSource::kRemembered;
  return HomeSource::kAsk;
}

std::optional<std::string> RememberedHome(const QSettings& settings) {
  const QString value = settings.value(QLatin1String(kHomeKey)).toString();
  // A missing or empty setting both read as nothing remembered.
  if (value.isEmpty()) return std::nullopt;
  return value.toLocal8Bit().toStdString();
}

void RememberHome(QSettings& settings, const std::string& dir) {
  settings.setValue(QLatin1String(kHomeKey), QString::fromLocal8Bit(dir));
  // Written to storage at once, not at exit.
  settings.sync();
}

// "/opt/tool/Kernel/" keeps its trailing slash after lexically_normal, so its filename is empty;
// the parent path's filename "Kernel" matches and "/opt/tool" is returned if it holds Kernel. The
// match is case-sensitive.
std::optional<std::string> HomeFromChosenFolder(const std::string& chosen) {
  if (chosen.empty()) return std::nullopt;
  if (HoldsKernel(chosen)) return chosen;
  const std::filesystem::path path = std::filesystem::path(chosen).lexically_normal();
  const std::filesystem::path leaf =
      path.has_filename() ? path.filename() : path.parent_path().filename();
  if (leaf == "Kernel") {
    const std::filesystem::path parent =
        (path.has_filename() ? path : path.parent_path()).parent_path();
    if (HoldsKernel(parent.string())) return parent.string();
  }
  return std::nullopt;
}

void SettleHomeFolder(bool home_given, QSettings& settings,
                      const std::function<std::optional<std::string>()>& ask) {
  std::error_code error;
  const std::string current = std::filesystem::current_path(error).string();
  const std::optional<std::string> remembered = RememberedHome(settings);
  // If the current directory cannot be read, an empty string goes in, HoldsKernel("") is false,
  // and kCurrent cannot be chosen.
  switch (ChooseHomeSource(error ? std::string() : current, home_given, remembered)) {
    case HomeSource::kGiven:
    // For kGiven, main has already entered the folder; for kCurrent, the process is already there.
    case HomeSource::kCurrent:
      return;
    case HomeSource::kRemembered:
      // The result is ignored: on failure the window starts in the current directory.
      EnterFolder(*remembered);
      return;
    case HomeSource::kAsk:
      break;
  }
  const std::optional<std::string> picked = ask();
  if (!picked) return;  // Cancel: the window starts in the current directory, as always
  const std::optional<std::string> home = HomeFromChosenFolder(*picked);
  // An unusable pick is neither remembered nor asked for again.
  if (!home) return;
  RememberHome(settings, *home);
  EnterFolder(*home);
}

std::optional<std::string> AskForHomeFolder() {
  const QString dir = QFileDialog::getExistingDirectory(
      nullptr, QString::fromLatin1(kChooseHomeTitle), QDir::homePath());
  // An empty result from the dialog means Cancel.
  if (dir.isEmpty()) return std::nullopt;
  return dir.toLocal8Bit().toStdString();
}

void SetApplicationIdentity() {
  // The default QSettings in main locates its file from these names, so this must run before it is
  // built.
  QCoreApplication::setOrganizationName(QString::fromLatin1(kProgramName));
  QCoreApplication::setApplicationName(QString::fromLatin1(kProgramName));
  QCoreApplication::setApplicationVersion(
      QString::fromLatin1(kUtilityVersion.data(), kUtilityVersion.size()));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
  // The icon compiled into the program, so the window has it also when run from the build tree.
  QIcon icon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(kApplicationId)));
  // Without the compiled-in icon, the theme's icon of the same name is tried.
  if (icon.isNull()) icon = QIcon::fromTheme(QString::fromLatin1(kApplicationId));
  QGuiApplication::setWindowIcon(icon);
}
