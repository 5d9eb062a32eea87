// SPDX-License-Identifier: GPL-3.0-or-later
// The link test between the A and B targets and the reading of its result line.
#include "diag/link_diagnostic.h"

#include <string_view>

#include "common/mac_address.h"
#include "common/text_scan.h"
#include "bridge/connect.h"
#include "toolchain/kernel_folder.h"

namespace {

constexpr char kCaption[] = "Error";
constexpr char kSnrFile[] = "snr.tmp";
constexpr char kPerTest[] = "per_test.bat";
// The result line is read with room for 199 characters; anything beyond is not part of it.
constexpr std::size_t kSnrLineChars = 199;

}  // namespace

SnrLine ParseSnrFile(const std::string& content) {
  SnrLine out;
  TextScanner file(content);
  const std::string line = file.ReadLine(kSnrLineChars);
  std::string_view rest = line;
  if (std::size_t at = rest.find("pkts"); at != std::string_view::npos) rest.remove_prefix(at);

  // "pkts %s per %f snr %f db, rate: %s %s": each blank of the pattern matches any run of white
  // space, also none; the scan stops at the first literal or conversion that does not match.
  TextScanner in(rest);
  const auto literal = [&in](std::string_view text) {
    in.SkipSpace();
    return in.Literal(text);
  };
  if (!in.Literal("pkts") || !in.Word()) return out;
  ++out.converted;
  if (!literal("per")) return out;
  std::optional<float> per = in.Float();
  if (!per) return out;
  out.per = *per;
  ++out.converted;
  if (!literal("snr")) return out;
  std::optional<float> snr = in.Float();
  if (!snr) return out;
  out.snr = *snr;
  ++out.converted;
  if (!literal("db,") || !literal("rate:")) return out;
  std::optional<std::string> first = in.Word();
  if (!first) return out;
  out.rate_first = std::move(*first);
  ++out.converted;
  std::optional<std::string> second = in.Word();
  if (!second) return out;
  out.rate_second = std::move(*second);
  ++out.converted;
  return out;
}

std::string PerTestArguments(const MainState& state, const std::string& pe_text) {
  return " " + state.InterfaceIp + " " + DashForm(state.LocalMac) + " " +
         DashForm(state.RemoteMac) + " " + pe_text + " 1400 10000";
}

DiagnosticOutcome RunLinkDiagnostic(MainState& state, Desk& desk,
                                    const std::function<std::string()>& pe_text, const Log& log,
                                    const std::function<void(const DiagFigures&)>& show) {
  DiagnosticOutcome outcome;
  const auto set_fields = [&show, &outcome](const DiagFigures& figures) {
    outcome.figures = figures;
    if (show) show(figures);
  };
  const DiagFigures zeros{"0", "0", "0"};

  const std::string local = DashForm(state.LocalMac);
  log("connect to A target(local):");
  if (const ConnectOutcome connected = ConnectTarget(state, desk, local, Log{}); !connected) {
    log("Err: can't connect to A target(local)");
    desk.ShowError("Err: Can't connect to " + local, kCaption);
    outcome.failed = DiagnosticStep::kConnect;
    outcome.member = connected.read;
    return outcome;
  }
  log("ok");

  // Only a run that has connected clears the previous result and the fields.
  KernelFolder kernel(state.HomeDir, {kSnrFile}, log);
  set_fields(zeros);

  log("change directory to kernel:");
  if (!kernel.Enter()) {
    log("Err: can't change directory to kernel");
    desk.ShowError("Err: Can't change directory to " + kernel.Path(), kCaption);
    outcome.failed = DiagnosticStep::kFolder;
    return outcome;
  }
  log("ok");

  const std::string arguments = PerTestArguments(state, pe_text());
  log("run the cert.exe:");
  // Only snr.tmp tells whether the test ran.
  outcome.member = kernel.Run(desk, kPerTest, arguments);
  log("ok");

  log("leave kernel directory:");
  kernel.Leave();
  log("ok");

  log("check Kernel\\snr.tmp:");
  const std::optional<std::string> content = kernel.Read(kSnrFile);
  if (!content) {
    log("Err: can't open Kernel\\snr.tmp");
    set_fields(zeros);
    desk.ShowError("Err: Diagnose fail.", kCaption);
    outcome.failed = DiagnosticStep::kResult;
    return outcome;
  }
  log("ok");

  log("get SNR ,PER and PE:");
  const SnrLine line = ParseSnrFile(*content);
  if (line.converted == 0) {
    log("Err: can't get SNR ,PER and PE.");
    desk.ShowError("Err: Diagnose fail.", kCaption);
    outcome.failed = DiagnosticStep::kFigures;
    return outcome;
  }
  log("ok");
  // The whole texts: each front end fits them to what it shows.
  set_fields({FigureText(line.snr), FigureText(line.per), line.rate_first + line.rate_second});
  return outcome;
}
