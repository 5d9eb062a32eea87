// SPDX-License-Identifier: GPL-3.0-or-later
// A second process for the history tests: holds a record open until killed, writes records
// beside another writer, or runs a small operation and prints its log.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "history/history.h"

namespace {

OperationStart DownloadStart() {
  OperationStart start;
  start.front_end = FrontEnd::kCommandLine;
  start.operation = "Download";
  start.interface_name = "eth0";
  start.interface_ip = "198.51.100.2";
  start.a_mac = MacAddress{{0x00, 0x01, 0x40, 0x0A, 0x0B, 0x0C}};
  return start;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: history_helper hold|write|operate PATH [COUNT TAG]\n";
    return 2;
  }
  const std::string mode = argv[1];
  History history(HistoryOptions{true, argv[2]});
  bool notices = false;
  const Log notice([&notices](const std::string& line) {
    notices = true;
    std::cout << line << std::endl;
  });

  if (mode == "hold") {
    // Killed mid-flash: the member never ends, the record is never finished.
    OperationRecord record = history.Begin(DownloadStart(), notice);
    record.SetVersionBefore("2.6.0 Nov 02 2005 10:00:00");
    record.AddLogLine("start to upgrade :");
    record.MemberStarted("Kernel/program_flash.bat 198.51.100.2");
    std::cout << "id " << record.id() << std::endl;
    for (;;) pause();
  }
  if (mode == "write" && argc == 5) {
    const int count = std::atoi(argv[3]);
    const std::string tag = argv[4];
    for (int i = 0; i < count; ++i) {
      OperationStart start = DownloadStart();
      start.operation = tag + " " + std::to_string(i);
      OperationRecord record = history.Begin(start, notice);
      record.AddLogLine("line one of " + start.operation);
      record.MemberStarted("Kernel/read.exe");
      record.MemberEnded(0);
      record.AddLogLine("line two of " + start.operation);
      record.Finish(Outcome::kSucceeded);
    }
    return notices ? 1 : 0;
  }
  if (mode == "operate") {
    // The operation's own log goes to standard output, the record's notices too.
    const Log screen([](const std::string& line) { std::cout << line << std::endl; });
    OperationRecord record = history.Begin(DownloadStart(), screen);
    const Log log = record.Wrap(screen);
    log("Start to upgrade 00-01-40-0A-0B-0C");
    record.MemberStarted("Kernel/program_flash.bat");
    record.MemberEnded(0);
    log("Ok.");
    record.SetVersionAfter("2.7.3 Dec 21 2006 00:25:10");
    record.Finish(Outcome::kSucceeded);
    std::cout << "operation done" << std::endl;
    return 0;
  }
  std::cerr << "history_helper: unknown mode " << mode << "\n";
  return 2;
}
