// SPDX-License-Identifier: GPL-3.0-or-later
// Interfaces served by a running DHCP client (dhclient, udhcpc, dhcpcd) of this namespace.
#pragma once

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct DhcpClientInterfaces {
  bool all = false;             // a client that names no interface serves every one
  std::set<std::string> named;  // interfaces that a client's command line names
  bool Serves(const std::string& name) const { return all || named.count(name) != 0; }
};

// Which of `interfaces` a process with command line `argv` serves: nothing when it is no DHCP
// client, every interface when it is one that names none. Busybox may run as "busybox udhcpc".
DhcpClientInterfaces ClientServes(const std::vector<std::string>& argv,
                                  const std::vector<std::string>& interfaces);

// Scans /proc for DHCP client processes of the calling thread's network namespace.
DhcpClientInterfaces RunningDhcpClients(const std::vector<std::string>& interfaces);

// RunningDhcpClients for a refresh that runs every second. With `look_for_new` false only the
// clients already known are counted (those that have ended are dropped) and /proc is not looked
// at. Else nothing is read either unless a process was started since the last look (the last PID
// the kernel handed out has moved), a known client has ended, or a process is young enough to be
// still between fork and exec: then a few new PIDs and the young processes are looked up by
// name, and /proc is listed only when many PIDs were handed out. A process's name and command
// line are read only while it is new or young.
class DhcpClientScanner final {
 public:
  using Clock = std::chrono::steady_clock;
  // What is known of one process.
  struct Process {
    unsigned long inode = 0;  // /proc/PID's inode (0: not listed yet); another process has another
    Clock::time_point first_seen;
    bool client = false;
    std::vector<std::string> argv;  // a client's command line
    bool other_namespace = false;
  };

  DhcpClientInterfaces Scan(const std::vector<std::string>& interfaces, bool look_for_new);
  // How many times /proc was looked at (listed, or new PIDs looked up one by one).
  int scans() const { return scans_; }

 private:
  // Whether the last look still holds: no new process, no young one, no client gone.
  bool Unchanged(long last_pid) const;
  // Drops the processes that have ended from the known clients; what the rest serve.
  DhcpClientInterfaces Known(const std::vector<std::string>& interfaces);

  std::map<std::string, Process> processes_;
  long last_pid_ = -1;
  int scans_ = 0;
};
