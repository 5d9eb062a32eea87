// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own options, told apart from Qt's.
#include "app/startup_options.h"

#include <QCommandLineParser>
#include <QStringList>
#include <set>

#include "app/app_identity.h"
#include "common/kit.h"

namespace {

// Qt's own options that take a value, and those that take none (QGuiApplication and the xcb
// platform read them from the command line and remove them).
const std::set<std::string>& QtValueOptions() {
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
const std::set<std::string>& QtFlagOptions() {
  static const std::set<std::string> options{"reverse", "nograb",      "dograb",
                                             "sync",    "widgetcount", "qt-reverse"};
  return options;
}

}  // namespace

std::string QtOptionName(const std::string& arg, bool& has_inline_value) {
  has_inline_value = false;
  if (arg.size() < 2 || arg[0] != '-') return {};
  std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
  const std::size_t equals = name.find('=');
  if (equals != std::string::npos) {
    name.resize(equals);
    has_inline_value = true;
  }
  if (QtValueOptions().count(name) || (!has_inline_value && QtFlagOptions().count(name))) {
    return name;
  }
  return {};
}

StartupOptions ParseStartupOptions(const std::vector<std::string>& argv) {
  StartupOptions result;
  QStringList ours;
  ours << (argv.empty() ? QString::fromLatin1(kProgramName) : QString::fromLocal8Bit(argv[0]));
  if (!argv.empty()) result.qt_arguments.push_back(argv[0]);
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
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
    if (!inline_value && QtValueOptions().count(qt_name) && i + 1 < argv.size()) {
      result.qt_arguments.push_back(argv[++i]);
    }
  }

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
  const QCommandLineOption demo(
      QStringLiteral("demo"),
      QStringLiteral("Use the simulated bridges: lays out (and keeps) a simulated toolchain in "
                     "$XDG_DATA_HOME/vor-upgrade/demo and uses it as the home folder."));
  parser.addOption(demo);
  const QCommandLineOption member_timeout(
      QStringLiteral("member-timeout"),
      QStringLiteral("Stop a toolchain member still running after SECONDS, as Stop does; for "
                     "program_flash.bat without the question, the limit being chosen in advance "
                     "(default: the setting member-timeout, else no limit)."),
      QStringLiteral("SECONDS"));
  parser.addOption(member_timeout);

  const std::string program = kProgramName;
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
    text = QStringLiteral("Usage: %1 [options]").arg(QLatin1String(kProgramName)) +
           text.mid(text.indexOf(QLatin1Char('\n')));
    result.message = text.toStdString();
    return result;
  }
  if (parser.isSet(version)) {
    result.exit_status = kExitOk;
    result.message = program + " " + std::string(kVersionText);
    return result;
  }
  if (!parser.positionalArguments().isEmpty()) {
    result.exit_status = kExitUsage;
    result.message = program + ": unexpected argument '" +
                     parser.positionalArguments().first().toStdString() + "'\nTry '" + program +
                     " --help' for more information.";
    return result;
  }
  result.no_history = parser.isSet(no_history);
  result.demo = parser.isSet(demo);
  if (parser.isSet(member_timeout)) {
    bool ok = false;
    const double seconds = parser.value(member_timeout).toDouble(&ok);
    if (!ok || !(seconds > 0) || seconds > 7 * 24 * 3600.0) {
      result.exit_status = kExitUsage;
      result.message = program + ": --member-timeout needs a positive number of seconds";
      return result;
    }
    result.member_timeout =
        std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0 + 0.5));
  }
  if (result.demo && parser.isSet(home)) {
    result.exit_status = kExitUsage;
    result.message = program + ": --demo and --home exclude each other";
    return result;
  }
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
