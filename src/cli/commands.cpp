// SPDX-License-Identifier: GPL-3.0-or-later
// The subcommands: the home folder and interface are checked first, then each runs the operation
// functions the window's buttons run, in the same order.
#include "cli/commands.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/event_stream.h"
#include "cli/exit_status.h"
#include "cli/history_command.h"
#include "cli/mac_text.h"
#include "cli/record.h"
#include "cli/recorded_step.h"
#include "cli/terminal_desk.h"
#include "cli/toolchain_turn.h"
#include "common/main_state.h"
#include "diag/link_diagnostic.h"
#include "diag/remote_target.h"
#include "net/interface_choice.h"
#include "net/interface_table.h"
#include "net/sources.h"
#include "bridge/mac_query.h"
#include "bridge/version.h"
#include "toolchain/kernel_folder.h"
#include "upgrade/upgrade_summary.h"

namespace {

// A failure of the command line itself: its exit status and its line.
struct Refusal {
  int status;
  std::string line;
};

class Invocation {
 public:
  Invocation(const Request& request, SignalPipe& signals)
      : request_(request),
        events_(request.json_seq),
        desk_(DeskOptionsOf(request, events_), signals),
        log_(desk_.OperationLog()),
        history_(!request.no_history) {
    record_.operation = request.command;
  }

  int Run();

 private:
  static DeskOptions DeskOptionsOf(const Request& request, EventStream& events) {
    DeskOptions options;
    options.operation = request.command;
    options.events = events.enabled() ? &events : nullptr;
    options.verbose = request.verbose;
    options.quiet = request.quiet;
    options.assume_yes = request.assume_yes;
    options.document = request.json;
    if (request.member_timeout > 0) {
      options.member_timeout =
          std::chrono::milliseconds(static_cast<long long>(request.member_timeout * 1000.0 + 0.5));
    }
    // A script that asked for a document is not there to answer: --json never asks.
#ifdef _WIN32
    options.interactive = !request.json && ::_isatty(0) != 0;
#else
    options.interactive = !request.json && ::isatty(STDIN_FILENO) != 0;
    // A status line only where a person watches, and never into member output or under -q.
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    options.status_line = terminal && !request.verbose && !request.quiet;
    options.output_lines = !terminal;
#endif
    return options;
  }

  int Dispatch();
  void EnterHome();
  // Lists the interfaces into the state; refuses when the list cannot be had.
  std::vector<std::string> ListInterfaces();
  // The requested interface, ready, with its address in the state.
  void ChooseInterface();
  // The status of an operation's outcome: a missing toolchain piece outranks a failure.
  template <typename Outcome>
  static int StatusOf(const Outcome& outcome) {
    if (outcome.ToolchainMissing()) return kExitToolchain;
    return outcome ? kExitOk : kExitFailed;
  }
  // Text for a person: not when standard output carries a document or events.
  void Print(const std::string& line) {
    if (!request_.json && !request_.json_seq) std::printf("%s\n", line.c_str());
  }
  // The history record of an operation that starts now on the chosen interface.
  OperationStart StartOf(const char* operation, const std::optional<MacAddress>& a_mac,
                         const std::optional<MacAddress>& b_mac) const {
    return {FrontEnd::kCommandLine, operation, record_.interface, record_.ip, a_mac, b_mac};
  }
  // Runs `body`, an operation that returns its outcome, inside `step`: the outcome goes into the
  // record, and a Ctrl+C that ends the operation leaves it "stopped" (not "failed", as any other
  // exception would).
  template <typename Body>
  auto RunStep(RecordedStep& step, Body&& body) {
    try {
      auto outcome = body();
      step.Record(outcome);
      return outcome;
    } catch (const Interrupted&) {
      step.Finish(Outcome::kStopped);
      throw;
    }
  }

  int Interfaces();
  int QueryMac();
  int Version();
  int Upgrade();
  int Stations();
  int Diagnose();
  void PrintUpgradeSummary();
  // Batch target i's row of the document (and of its "target finished" event).
  nlohmann::json TargetRow(std::size_t i) const;

  const Request& request_;
  EventStream events_;
  TerminalDesk desk_;
  Log log_;
  MainState state_;
  std::unique_ptr<DeviceSource> devices_;
  std::unique_ptr<AdapterSource> adapters_;
  std::unique_ptr<InterfaceTable> table_;
  InvocationRecord record_;
  std::vector<UpgradeReport> reports_;
  std::vector<DeskJson> parts_;  // each batch target's boxes, log lines and member runs
  CommandLineHistory history_;
};

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

std::string DashItem(std::string item) {
  for (char& c : item) {
    if (c == ':') c = '-';
  }
  return item;
}

int Invocation::Run() {
  int status = kExitOk;
  events_.OperationStarted(request_.command);
  try {
    status = Dispatch();
  } catch (const Refusal& refusal) {
    std::fprintf(stderr, "vor-upgrade-cli: %s\n", refusal.line.c_str());
    record_.error = refusal.line;
    status = refusal.status;
  } catch (const Interrupted& interrupted) {
    record_.interrupted = true;
#ifdef _WIN32
    record_.error = "interrupted by signal " + std::to_string(interrupted.signal);
#else
    record_.error = std::string("interrupted by ") + ::strsignal(interrupted.signal);
#endif
    std::fprintf(stderr, "vor-upgrade-cli: %s\n", record_.error.c_str());
    status = kExitSignalBase + interrupted.signal;
  } catch (const ChoiceNeeded& needed) {
    record_.error = "several B targets answer; choose one with -b";
    record_.result["choices"] = nlohmann::json::array();
    for (const std::string& item : needed.items)
      record_.result["choices"].push_back(DashItem(item));
    status = kExitUsage;
  } catch (const std::exception& error) {
    record_.error = error.what();
    std::fprintf(stderr, "vor-upgrade-cli: %s\n", error.what());
    status = kExitFailed;
  }
  if (request_.command == "upgrade" && !reports_.empty()) PrintUpgradeSummary();
  record_.exit_status = status;
  events_.OperationEnded(request_.command, status);
  if (request_.json) {
    const nlohmann::json document = RecordDocument(record_, desk_);
    // Texts come from the toolchain's files: bytes that are not UTF-8 are replaced, not fatal.
    // After events the document is the last line, like them on one line.
    std::printf("%s\n", document
                            .dump(request_.json_seq ? -1 : 2, ' ', false,
                                  nlohmann::json::error_handler_t::replace)
                            .c_str());
  }
  std::fflush(stdout);
  return status;
}

int Invocation::Dispatch() {
  if (request_.command == "interfaces") return Interfaces();
  EnterHome();
  ChooseInterface();
  const ToolchainTurn turn(KernelPath(state_.HomeDir), request_.wait_seconds, desk_, log_);
  if (!turn.Granted()) throw Refusal{kExitBusy, turn.Refusal()};
  if (request_.command == "query-mac") return QueryMac();
  if (request_.command == "version") return Version();
  if (request_.command == "upgrade") return Upgrade();
  if (request_.command == "stations") return Stations();
  return Diagnose();
}

void Invocation::EnterHome() {
  const std::string home = request_.home.empty() ? "." : request_.home;
  // Like the window, the program stands in its home folder: read.exe runs there.
  const HomeEntry entry = EnterHomeFolder(home);
  switch (entry.problem) {
    case HomeEntry::Problem::kCannotEnter:
      throw Refusal{kExitUsage, "cannot enter the home folder " + home + ": " + entry.reason};
    case HomeEntry::Problem::kNoPath:
      throw Refusal{kExitUsage, "cannot read the home folder's path: " + entry.reason};
    case HomeEntry::Problem::kNone:
      break;
  }
  state_.HomeDir = entry.path;
  record_.home = state_.HomeDir;
  if (!entry.holds_kernel) throw Refusal{kExitToolchain, "no Kernel folder in " + state_.HomeDir};
}

std::vector<std::string> Invocation::ListInterfaces() {
  devices_ = MakeCaptureDeviceSource();
  adapters_ = MakeSystemAdapterSource();
  table_ = std::make_unique<InterfaceTable>(state_, desk_, *devices_, *adapters_);
  std::optional<std::vector<std::string>> labels = table_->FillInterfaceList();
  if (!labels) throw Refusal{kExitInterface, "the interface list is unavailable"};
  return std::move(*labels);
}

void Invocation::ChooseInterface() {
  const std::vector<std::string> labels = ListInterfaces();
  const std::optional<std::size_t> slot =
      FindInterfaceSlot(state_, labels.size(), request_.interface);
  if (!slot) {
    throw Refusal{kExitUsage, "no interface '" + request_.interface +
                                  "' ('vor-upgrade-cli interfaces' lists them)"};
  }
  const std::string& name = state_.Interfaces[*slot].DeviceName;
  record_.interface = name;
  PanelState panel;
  if (table_->UpdateInterfaceStatus(slot, panel) != 1) {
    throw Refusal{kExitInterface, "interface " + name + " is not ready: " + NotReadyReason(panel)};
  }
  if (!TakeInterfaceIp(state_, desk_, slot)) {
    throw Refusal{kExitInterface, "interface " + name + " has no IPv4 address"};
  }
  record_.ip = state_.InterfaceIp;
}

int Invocation::Interfaces() {
  const std::vector<std::string> labels = ListInterfaces();
  nlohmann::json list = nlohmann::json::array();
  Print("No  Device           Link        IPv4             DHCP  Ready  Label");
  for (std::size_t slot = 0; slot < labels.size(); ++slot) {
    PanelState panel;
    const bool ready = table_->UpdateInterfaceStatus(slot, panel) == 1;
    const InterfaceEntry& entry = state_.Interfaces[slot];
    // The adapter table's 0.0.0.0 means "no address": shown as none, not as an address.
    const std::string ip =
        panel.found && entry.IpAddress != "0.0.0.0" ? entry.IpAddress : std::string();
    list.push_back({{"number", slot + 1},
                    {"device", entry.DeviceName},
                    {"label", labels[slot]},
                    {"link", TextOrNull(panel.link)},
                    {"ip", TextOrNull(ip)},
                    {"dhcp", panel.found ? nlohmann::json(panel.dhcp) : nullptr},
                    {"ready", ready}});
    Print(Padded(std::to_string(slot + 1), 4) + Padded(entry.DeviceName, 17) +
          Padded(panel.link.empty() ? "-" : panel.link, 12) + Padded(ip.empty() ? "-" : ip, 17) +
          Padded(panel.found ? (panel.dhcp ? "yes" : "no") : "-", 6) +
          Padded(ready ? "yes" : "no", 7) + labels[slot]);
  }
  record_.result["interfaces"] = list;
  return kExitOk;
}

int Invocation::QueryMac() {
  RecordedStep step(history_, StartOf("query", std::nullopt, std::nullopt), desk_, log_);
  const MacQueryOutcome outcome =
      RunStep(step, [&] { return QueryUpgradeMac(state_, step.desk(), step.log()); });
  record_.result["a_target"] = nullptr;
  if (outcome.mac) {
    record_.a_targets = {DashForm(*outcome.mac)};
    record_.result["a_target"] = DashForm(*outcome.mac);
    Print(DashForm(*outcome.mac));
  }
  return StatusOf(outcome);
}

int Invocation::Version() {
  state_.UpgradeMac = request_.a_targets.front();
  record_.a_targets = {DashForm(state_.UpgradeMac)};
  RecordedStep step(history_, StartOf("Get Version", state_.UpgradeMac, std::nullopt), desk_, log_);
  const VersionOutcome outcome =
      RunStep(step, [&] { return GetVersion(state_, step.desk(), step.log()); });
  if (outcome) {
    record_.result = {{"version", outcome.version},
                      {"shown", FormatVersion(state_, outcome.version)},
                      {"device_type", outcome.device_type},
                      {"device_information", outcome.device_information}};
    Print("version             " + outcome.version);
    Print("device type         0x" + ByteText(outcome.device_type));
    Print("device information  " + outcome.device_information);
  }
  return StatusOf(outcome);
}

int Invocation::Upgrade() {
  for (const MacAddress& target : request_.a_targets) {
    record_.a_targets.push_back(DashForm(target));
  }
  bool failed = false;
  bool declined = false;
  bool missing = false;
  const std::size_t count = request_.a_targets.size();
  for (std::size_t i = 0; i < count; ++i) {
    desk_.CheckInterrupt();
    const MacAddress& target = request_.a_targets[i];
    if (count > 1 && !request_.quiet) {
      std::fprintf(stderr, "Target %zu of %zu: %s\n", i + 1, count, DashForm(target).c_str());
    }
    reports_.emplace_back();
    UpgradeReport& report = reports_.back();
    report.target = target;
    const DeskMarks marks = DeskMarks::Now(desk_);
    desk_.SetTarget(DashForm(target));
    // The target's own boxes, log lines and member runs, and its event, however it ended.
    const auto finished = [&] {
      parts_.push_back(DeskSince(desk_, marks));
      events_.TargetFinished(TargetRow(reports_.size() - 1));
    };
    // Each target of a batch is an operation of its own in the history.
    RecordedStep step(history_, StartOf("Download", target, std::nullopt), desk_, log_);
    try {
      UpgradeTarget(state_, step.desk(), step.log(), report, {request_.reinstall});
      if (report.result == BatchResult::kCurrent) {
        step.log()("already at " + report.version_before +
                   "; use --reinstall to program it again");
      }
      step.Record(report);
    } catch (const Interrupted&) {
      // What the target had reached stays in the summary, the document and the history.
      NoteInterrupted(report, step.log());
      step.Record(report);
      step.Finish(Outcome::kStopped);
      finished();
      throw;
    }
    finished();
    if (report.toolchain_missing) missing = true;
    switch (report.result) {
      case BatchResult::kUpgraded:
      case BatchResult::kCurrent:
        break;
      case BatchResult::kDeclined:
        declined = true;
        break;
      default:
        failed = true;
    }
    const bool done =
        report.result == BatchResult::kUpgraded || report.result == BatchResult::kCurrent;
    if (!done && request_.stop_on_failure) break;
  }
  if (missing) return kExitToolchain;
  if (failed) return kExitFailed;
  return declined ? kExitDeclined : kExitOk;
}

// Why a target was not upgraded: the failing step's log line, or else the last box's text.
nlohmann::json ReasonOf(const UpgradeReport& report, const DeskJson& part) {
  if (report.result == BatchResult::kUpgraded || report.result == BatchResult::kCurrent ||
      report.result == BatchResult::kNotRun) {
    return nullptr;
  }
  for (auto line = part.log.rbegin(); line != part.log.rend(); ++line) {
    const std::string& text = line->get_ref<const std::string&>();
    if (text.rfind("Err", 0) == 0 || text.rfind("Stopped", 0) == 0 ||
        text.rfind("Timed out", 0) == 0) {
      return text;
    }
  }
  for (auto message = part.messages.rbegin(); message != part.messages.rend(); ++message) {
    if ((*message)["kind"] == "error") return (*message)["text"];
  }
  return nullptr;
}

nlohmann::json Invocation::TargetRow(std::size_t i) const {
  const UpgradeReport& report = reports_[i];
  const DeskJson part = i < parts_.size()
                            ? parts_[i]
                            : DeskJson{nlohmann::json::array(), nlohmann::json::array(),
                                       nlohmann::json::array()};
  return {{"target", DashForm(report.target)},
          {"result", BatchResultName(report.result)},
          {"stage", report.stage ? nlohmann::json(UpgradeStageName(*report.stage)) : nullptr},
          {"reason", ReasonOf(report, part)},
          {"hardware", TextOrNull(report.hardware)},
          {"version_before", TextOrNull(report.version_before)},
          {"version_after", TextOrNull(report.version_after)},
          {"members", part.members},
          {"log", part.log}};
}

void Invocation::PrintUpgradeSummary() {
  // Targets the batch did not reach are listed too.
  while (reports_.size() < request_.a_targets.size()) {
    reports_.emplace_back();
    reports_.back().target = request_.a_targets[reports_.size() - 1];
  }
  nlohmann::json rows = nlohmann::json::array();
  for (std::size_t i = 0; i < reports_.size(); ++i) rows.push_back(TargetRow(i));
  record_.result["upgrades"] = rows;
  for (const std::string& line : SummaryTable(reports_)) Print(line);
}

int Invocation::Stations() {
  desk_.SetChooserMode(TerminalDesk::ChooserMode::kNote);
  RecordedStep step(history_, StartOf("query", std::nullopt, std::nullopt), desk_, log_);
  const DiscoveryOutcome outcome =
      RunStep(step, [&] { return QueryDiagMacs(state_, step.desk()); });
  if (!outcome) return StatusOf(outcome);
  std::vector<std::string> b_targets;
  for (const MacAddress& station : outcome.stations) b_targets.push_back(DashForm(station));
  record_.a_targets = {DashForm(outcome.local)};
  record_.b_targets = b_targets;
  record_.result = {{"a_target", DashForm(outcome.local)}, {"b_targets", b_targets}};
  Print("A target  " + DashForm(outcome.local));
  for (const std::string& b : b_targets) Print("B target  " + b);
  // No B target is the window's error box.
  return b_targets.empty() ? kExitFailed : kExitOk;
}

int Invocation::Diagnose() {
  const bool have_a = !request_.a_targets.empty();
  const bool have_b = request_.b_target.has_value();
  // One record for the search of the targets (when one is needed) and the diagnostic.
  std::optional<MacAddress> a_mac, b_mac;
  if (have_a) a_mac = request_.a_targets.front();
  if (have_b) b_mac = request_.b_target;
  RecordedStep step(history_, StartOf("Diagnose", a_mac, b_mac), desk_, log_);
  if (!have_a || !have_b) {
    // A given B target makes the search's choice moot.
    if (have_b) desk_.SetChooserMode(TerminalDesk::ChooserMode::kNote);
    const DiscoveryOutcome found =
        RunStep(step, [&] { return QueryDiagMacs(state_, step.desk()); });
    if (!found) return StatusOf(found);
    // The search found none: its box has said so.
    if (!have_b && found.stations.empty()) return kExitFailed;
  }
  if (have_a) state_.LocalMac = request_.a_targets.front();
  if (have_b) state_.RemoteMac = *request_.b_target;
  step.SetMacs(state_.LocalMac, state_.RemoteMac);
  record_.a_targets = {DashForm(state_.LocalMac)};
  record_.b_targets = {DashForm(state_.RemoteMac)};
  const DiagnosticOutcome outcome = RunStep(step, [&] {
    return RunLinkDiagnostic(
        state_, step.desk(), [this] { return request_.pe; }, step.log(), {});
  });
  record_.result = {{"a_target", DashForm(state_.LocalMac)},
                    {"b_target", DashForm(state_.RemoteMac)},
                    {"pe_sent", request_.pe}};
  if (outcome) {
    const DiagFigures& figures = *outcome.figures;
    record_.result["snr"] = figures.snr;
    record_.result["per"] = figures.per;
    record_.result["snr_value"] = FigureJson(figures.snr);
    record_.result["per_value"] = FigureJson(figures.per);
    record_.result["pe"] = figures.pe;
    Print("SNR  " + figures.snr);
    Print("PER  " + figures.per);
    Print("PE   " + figures.pe);
  }
  return StatusOf(outcome);
}

}  // namespace

int RunRequest(const Request& request) {
  if (request.command == "history") return RunHistoryRequest(request);
  Invocation invocation(request, SignalPipe::Install());
  return invocation.Run();
}
