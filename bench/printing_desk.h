// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmarks' desk: boxes and notices are printed on standard error, questions are answered
// No, the chooser leaves the choice alone. Each benchmark supplies the waits it measures.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "common/desk.h"

class PrintingDesk : public Desk {
 public:
  void ShowError(const std::string& text, const std::string& caption) override {
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  }
  void ShowResult(const std::string& text, const std::string& caption) override {
    ShowError(text, caption);
  }
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
  void ChooseRemoteTarget(const std::vector<std::string>&, MacAddress&) override {}
  void ToolchainNotice(const std::string& line) override {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
};
