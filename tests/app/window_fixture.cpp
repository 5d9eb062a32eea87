// SPDX-License-Identifier: GPL-3.0-or-later
// Window test fixture.
#include "window_fixture.h"

#include <QTest>

// The temporary home is made at construction, so it already exists when a test's SetUp writes
// members into it.
WindowTest::WindowTest() : home(std::make_unique<TempHome>()) {}

// The window is destroyed first, while the temporary home and the sources it was given by address
// still exist; the home goes last.
WindowTest::~WindowTest() {
  form.reset();
  home.reset();
}

void WindowTest::UseReadyInterface() {
  devices.list = std::vector<CaptureDevice>{{"eth0", std::nullopt, ""}};
  adapters.table = std::vector<AdapterRecord>{{"eth0", false, "198.51.100.2"}};
}

// read.exe exits 0 and get_device_type.bat always writes 21; only the device information, the
// version and the flash body vary from test to test.
void WindowTest::WriteUpgradeMembers(const std::string& devinf, const std::string& version,
                                     const std::string& program_flash) {
  home->WriteMember("get_devinf.bat", "echo '" + devinf + "' > get_devinf.tmp");
  home->WriteMember("read.exe", "exit 0");
  home->WriteMember("program_flash.bat", program_flash);
  home->WriteMember("version.bat", "echo '" + version + "' > verinfo.txt");
  home->WriteMember("get_device_type.bat", "echo 21 > get_device_type.tmp");
}

// Each call builds a fresh window and drops any earlier one.
TMainForm& WindowTest::Open() {
  form = std::make_unique<TMainForm>(TMainForm::Sources{&desk, &devices, &adapters});
  return *form;
}

std::vector<std::string> WindowTest::LogLines(const char* memo) {
  QString text = Find<QPlainTextEdit>(memo)->toPlainText();
  std::vector<std::string> lines;
  // An empty memo gives no lines at all; splitting it would give one empty line.
  if (text.isEmpty()) return lines;
  for (const QString& line : text.split('\n')) lines.push_back(line.toStdString());
  // The window opens its logs with the toolchain folder; tests read what operations wrote after.
  if (!lines.empty() && lines.front().rfind("toolchain: ", 0) == 0) {
    lines.erase(lines.begin());
  }
  return lines;
}

void WindowTest::Click(const char* button) { QTest::mouseClick(Button(button), Qt::LeftButton); }
