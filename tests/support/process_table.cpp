// SPDX-License-Identifier: GPL-3.0-or-later
// Reads /proc/PID/stat ("pid (comm) state ppid pgrp session ..."); comm may hold blanks and
// parentheses, so fields are counted after the last ')'.
#include "support/process_table.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

std::vector<ProcessEntry> ProcessTable() {
  std::vector<ProcessEntry> table;
  std::error_code error;
  // The error_code overload leaves the loop empty instead of throwing when /proc cannot be listed.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string leaf = entry.path().filename().string();
    // Only names made entirely of digits are processes, which skips entries such as self.
    if (leaf.empty() || leaf.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    // Counting from the last ')' skips comm entirely. For "... (a) b) S 1 42 42 ...", the rest
    // reads state 'S', parent 1, group 42, session 42.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    ProcessEntry process;
    process.pid = std::stol(leaf);
    std::istringstream rest(stat.substr(close + 1));
    rest >> process.state >> process.parent >> process.group >> process.session;
    // A short or garbled line leaves the stream failed, and the entry is dropped.
    if (rest) table.push_back(process);
  }
  return table;
}

std::string ProcessExecutable(long pid) {
  std::error_code error;
  const std::filesystem::path target =
      std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  // A process that is gone, or whose link cannot be read, gives "".
  return error ? std::string() : target.string();
}

std::string ProcessArgv0(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string argv0;
  // cmdline holds NUL-separated arguments, so reading up to the first NUL gives argv[0]; an
  // unreadable file leaves it empty.
  std::getline(in, argv0, '\0');
  return argv0;
}

std::set<long> LiveProcesses(ProcessKey key, long id) {
  std::set<long> live;
  for (const ProcessEntry& process : ProcessTable()) {
    // Zombies are left out because they have already ended, even though they stay in the table
    // until reaped.
    if (process.state != 'Z' && (key == ProcessKey::kGroup ? process.group : process.session) == id) {
      live.insert(process.pid);
    }
  }
  return live;
}

std::set<long> LiveProcessesAfterSettling(ProcessKey key, long id, int settle_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(settle_ms);
  std::set<long> live = LiveProcesses(key, id);
  // Re-reads the table every 10 ms until the set is empty or the deadline passes; the last reading
  // is returned either way.
  while (!live.empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    live = LiveProcesses(key, id);
  }
  return live;
}

long ResidentKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The line looks like "VmRSS:   12345 kB"; stol skips the leading blanks and stops at " kB",
    // giving 12345.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}
