// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing and entering the home folder, and remembering a chosen one.
#include "app/home_folder.h"

#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <filesystem>
#include <system_error>

#include "toolchain/kernel_folder.h"

namespace {

// The QSettings key under which the chosen home folder is stored.
constexpr char kHomeKey[] = "home";

}  // namespace

std::optional<std::string> EnterFolder(const std::string& dir) {
  const HomeEntry entry = EnterHomeFolder(dir);
  // Only a folder that cannot be entered yields a message; any other outcome of EnterHomeFolder
  // counts as success here.
  if (entry.problem == HomeEntry::Problem::kCannotEnter) {
    return "cannot use the folder " + dir + ": " + entry.reason;
  }
  return std::nullopt;
}

HomeSource ChooseHomeSource(const std::string& current_dir, bool home_given,
                            const std::optional<std::string>& remembered) {
  // A given home wins, then a current directory that holds a kernel, then a remembered folder that
  // still holds one; only otherwise is the user asked.
  if (home_given) return HomeSource::kGiven;
  if (HoldsKernel(current_dir)) return HomeSource::kCurrent;
  if (remembered && HoldsKernel(*remembered)) return HomeSource::kRemembered;
  return HomeSource::kAsk;
}

std::optional<std::string> RememberedHome(const QSettings& settings) {
  const QString value = settings.value(QLatin1String(kHomeKey)).toString();
  if (value.isEmpty()) return std::nullopt;
  // Read back in the same local 8-bit encoding that RememberHome writes with.
  return value.toLocal8Bit().toStdString();
}

void RememberHome(QSettings& settings, const std::string& dir) {
  settings.setValue(QLatin1String(kHomeKey), QString::fromLocal8Bit(dir));
  // sync() writes the value out now instead of at a later point.
  settings.sync();
}

std::optional<std::string> HomeFromChosenFolder(const std::string& chosen) {
  if (chosen.empty()) return std::nullopt;
  // The chosen folder is itself the home when it holds a kernel; otherwise the user may have
  // picked the Kernel folder inside it.
  if (HoldsKernel(chosen)) return chosen;
  const std::filesystem::path path = std::filesystem::path(chosen).lexically_normal();
  // lexically_normal keeps a trailing slash, which leaves the filename empty: "/p/Kernel/" takes
  // its leaf "Kernel" from its parent path, while "/p/Kernel" gives it directly; both lead to the
  // parent "/p".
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
  // On error the current directory is passed on as an empty string.
  const std::string current = std::filesystem::current_path(error).string();
  const std::optional<std::string> remembered = RememberedHome(settings);
  // The given and current cases leave the process in the directory it is already in.
  switch (ChooseHomeSource(error ? std::string() : current, home_given, remembered)) {
    case HomeSource::kGiven:
    case HomeSource::kCurrent:
      return;
    case HomeSource::kRemembered:
      EnterFolder(*remembered);
      return;
    case HomeSource::kAsk:
      break;
  }
  const std::optional<std::string> picked = ask();
  if (!picked) return;  // Cancel: the window starts in the current directory, as always
  const std::optional<std::string> home = HomeFromChosenFolder(*picked);
  if (!home) return;
  // The home is remembered before it is entered, so it is stored even if entering it fails.
  RememberHome(settings, *home);
  EnterFolder(*home);
}

std::optional<std::string> AskForHomeFolder() {
  const QString dir = QFileDialog::getExistingDirectory(
      nullptr, QString::fromLatin1(kChooseHomeTitle), QDir::homePath());
  // A cancelled dialog gives an empty string, which is mapped to nullopt.
  if (dir.isEmpty()) return std::nullopt;
  return dir.toLocal8Bit().toStdString();
}
