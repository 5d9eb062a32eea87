// SPDX-License-Identifier: GPL-3.0-or-later
// The link test between the A target (local) and the B target (remote): connect, run
// per_test.bat in the Kernel folder and read the signal-to-noise ratio, packet error rate and
// payload encoding back from snr.tmp.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/desk.h"
#include "common/log.h"
#include "common/main_state.h"
#include "diag/figure_text.h"
#include "toolchain/run_tool.h"

// The three results: SNR and PER as FigureText gives them whole (a front end fits them to its
// fields with FitFigure), PE as the file says it.
struct DiagFigures {
  std::string snr, per, pe;
  bool operator==(const DiagFigures&) const = default;
};

// The figures read from the first line of snr.tmp. `converted` counts the values the pattern
// "pkts %s per %f snr %f db, rate: %s %s" converted; unconverted numbers stay 0 and unconverted
// rate words stay empty.
struct SnrLine {
  int converted = 0;
  float per = 0;
  float snr = 0;
  std::string rate_first, rate_second;
};

// Parses the content of snr.tmp: its first line, at most 199 characters, from the first "pkts".
SnrLine ParseSnrFile(const std::string& content);


// The argument words of per_test.bat. The PE text is inserted as it stands.
std::string PerTestArguments(const MainState& state, const std::string& pe_text);

// Where a link diagnostic stopped.
enum class DiagnosticStep {
  kDone,
  kConnect,  // read.exe could not reach the A target
  kFolder,   // the Kernel folder could not be entered
  kResult,   // snr.tmp could not be read
  kFigures,  // snr.tmp held no figures
};

// What a link diagnostic learned.
struct DiagnosticOutcome {
  DiagnosticStep failed = DiagnosticStep::kDone;
  MemberOutcome member;              // read.exe's run for kConnect, per_test.bat's after it
  // What the result fields show after this run: zeros once the A target has answered, the
  // figures once read; none when the run never reached the fields.
  std::optional<DiagFigures> figures;

  explicit operator bool() const { return failed == DiagnosticStep::kDone; }
  bool ToolchainMissing() const { return member.Missing(); }
};

// Runs the diagnostic after the Diagnostic tab has been read into `state`. Logs each step into
// `log`, reports failures through `desk`, and calls `show` whenever the result fields change.
// `pe_text` gives the PE value as it stands once the A target has answered.
DiagnosticOutcome RunLinkDiagnostic(MainState& state, Desk& desk, const std::function<std::string()>& pe_text,
                       const Log& log, const std::function<void(const DiagFigures&)>& show);
