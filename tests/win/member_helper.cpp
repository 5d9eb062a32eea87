// SPDX-License-Identifier: GPL-3.0-or-later
// A small Windows program that stands in for an .exe member of the toolchain in the tests: it
// appends "<own name>|<working directory>|<arg>|<arg>..." to calls.log beside itself and exits with
// the status in <own name>.status beside itself (0 without one). With "--touch-after MS FILE" it
// first waits MS milliseconds and then creates FILE, so a test can tell whether it was stopped.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
  return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t self[MAX_PATH * 4] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  const fs::path me(self);
  const fs::path folder = me.parent_path();
  std::string line = Utf8(me.filename().wstring()) + "|" + Utf8(fs::current_path().wstring());
  for (int i = 1; i < argc; ++i) line += "|" + Utf8(argv[i]);
  {
    std::ofstream log(folder / L"calls.log", std::ios::binary | std::ios::app);
    log << line << "\r\n";
  }
  if (argc == 4 && std::wstring(argv[1]) == L"--touch-after") {
    ::Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    std::ofstream touched(fs::path(argv[3]), std::ios::binary);
    touched << "still running\r\n";
  }
  std::ifstream status_file(folder / (me.filename().wstring() + L".status"));
  long long status = 0;
  status_file >> status;
  return static_cast<int>(static_cast<unsigned int>(status));
}
