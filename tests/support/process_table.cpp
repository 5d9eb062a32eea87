// Reads /proc/PID/stat ("pid (comm) state ppid pgrp session ..."); comm may hold blanks and
// parentheses, so fields are counted after the last ')'.
#include "support/process_table.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

std::set<long> LiveProcesses(ProcessKey key, long id) {
  std::set<long> live;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string leaf = entry.path().filename().string();
    if (leaf.empty() || leaf.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    long parent = 0, group = 0, session = 0;
    rest >> state >> parent >> group >> session;
    if (state != 'Z' && (key == ProcessKey::kGroup ? group : session) == id) {
      live.insert(std::stol(leaf));
    }
  }
  return live;
}

std::set<long> LiveProcessesAfterSettling(ProcessKey key, long id, int settle_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(settle_ms);
  std::set<long> live = LiveProcesses(key, id);
  while (!live.empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    live = LiveProcesses(key, id);
  }
  return live;
}

long ResidentKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}
