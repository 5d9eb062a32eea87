// SPDX-License-Identifier: GPL-3.0-or-later
// A small Windows program that stands in for an .exe member of the toolchain in the tests: it
// appends "<own name>|<working directory>|<arg>|<arg>..." to calls.log beside itself and exits with
// the status in <own name>.status beside itself (0 without one). With "--hold MARK RELEASE FILE" it
// first writes its process id to MARK, then waits until RELEASE exists (a minute at most) and
// creates FILE: a test knows when it runs, and can tell afterwards whether it was stopped. With
// "--touch-after MS FILE" it sleeps MS milliseconds and then creates FILE.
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
  if (argc == 5 && std::wstring(argv[1]) == L"--hold") {
    {
      // Written under another name and renamed, so the test never reads half a number.
      const fs::path mark(argv[2]);
      fs::path partial = mark;
      partial += L".partial";
      std::ofstream(partial, std::ios::binary) << ::GetCurrentProcessId();
      std::error_code ignored;
      fs::rename(partial, mark, ignored);
    }
    for (int waited = 0; waited < 60000 && !fs::exists(fs::path(argv[3])); waited += 20) {
      ::Sleep(20);
    }
    std::ofstream touched(fs::path(argv[4]), std::ios::binary);
    touched << "still running\r\n";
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
