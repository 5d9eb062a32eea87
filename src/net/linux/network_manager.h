// SPDX-License-Identifier: GPL-3.0-or-later
// Asks NetworkManager (system D-Bus) whether it addresses an interface by DHCP, without ever
// waiting for its answer.
#pragma once

#include <QDBusPendingCall>
#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "net/sources.h"

class NetworkManagerDhcp final : public DhcpHint {
 public:
  // True when NetworkManager manages `interface` and the connection applied to it has ipv4
  // method "auto" (so it is DHCP even while the lease is still awaited), as far as it has
  // answered: the question goes out on the first call and the answer counts from a later one,
  // since the refresh runs on the window's thread and a slow bus must never hold it. False
  // without a system bus, without NetworkManager, or before it has answered. Answers are asked
  // again after a few seconds; meanwhile the last one stands.
  bool UsesDhcp(const std::string& interface) override;

 private:
  using Clock = std::chrono::steady_clock;
  struct Answer {
    bool dhcp = false;
    Clock::time_point time;
  };
  // The question in flight for one interface: first its device, then that device's connection.
  struct Question {
    bool asking_connection = false;
    QDBusPendingCall call;
  };
  // Takes a finished answer of `question`; true when the question is over.
  bool Advance(const std::string& interface, Question& question);
  void GiveUp();

  std::map<std::string, Answer> answers_;
  std::map<std::string, Question> questions_;
  // Set when NetworkManager is absent or slow: nothing is asked until then.
  Clock::time_point quiet_until_{};
};
