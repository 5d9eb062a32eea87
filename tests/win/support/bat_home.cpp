// SPDX-License-Identifier: GPL-3.0-or-later
// Temporary home folders with batch members for the Windows tests.
#include "support/bat_home.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "toolchain/files.h"
#include "toolchain/win/wide_text.h"

namespace fs = std::filesystem;

namespace {

fs::path Native(const std::string& utf8) { return fs::path(win::Widen(utf8)); }

std::string Utf8(const fs::path& path) { return win::Narrow(path.wstring()); }

}  // namespace

BatHome::BatHome(const std::string& leaf, bool with_kernel) {
  previous_cwd_ = files::CurrentDirectory();
  const fs::path temp = fs::temp_directory_path();
  for (int attempt = 0; root_.empty(); ++attempt) {
    const fs::path candidate =
        temp / (L"vor-win-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(attempt));
    if (fs::create_directory(candidate)) root_ = Utf8(candidate);
    if (attempt > 100) throw std::runtime_error("no temporary directory");
  }
  path_ = root_ + "\\" + leaf;
  fs::create_directories(Native(path_));
  if (with_kernel) fs::create_directory(Native(kernel()));
  if (!files::ChangeDirectory(path_)) throw std::runtime_error("cannot enter " + path_);
}

BatHome::~BatHome() {
  files::ChangeDirectory(previous_cwd_);
  std::error_code ignored;
  fs::remove_all(Native(root_), ignored);
}

void BatHome::WriteMember(const std::string& name, const std::vector<std::string>& lines) const {
  std::string text = "@echo off\r\n";
  // %~nx0: the script's own name; %CD%: where cmd runs it; %1...: the words cmd split off. The
  // log is named through the script's own folder (%~dp0): cmd reads a batch file in the console's
  // code page, so a non-ASCII path written into the file would not survive.
  text += "echo %~nx0^|%CD%^|%1^|%2^|%3^|%4^|%5^|%6^|%7^|%8>>\"%~dp0calls.log\"\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  WriteFile("Kernel\\" + name, text);
}

void BatHome::WriteFile(const std::string& relative, const std::string& content) const {
  std::ofstream out(Native(path_ + "\\" + relative), std::ios::binary | std::ios::trunc);
  out << content;
}

std::string BatHome::ReadFile(const std::string& relative) const {
  std::ifstream in(Native(path_ + "\\" + relative), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool BatHome::Exists(const std::string& relative) const {
  return files::LookAtEntry(path_ + "\\" + relative) != files::Entry::kNone;
}

std::vector<std::string> BatHome::Calls() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile("Kernel\\calls.log"));
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '|')) {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

std::string MemberHelperPath() {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (size < self.size()) {
      self.resize(size);
      break;
    }
    self.resize(self.size() * 2);
  }
  return Utf8(fs::path(self).parent_path() / L"member_helper.exe");
}
