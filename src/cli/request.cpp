// SPDX-License-Identifier: GPL-3.0-or-later
// The command line with CLI11: subcommands, global options, and the checks of addresses and files.
#include "cli/request.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>

#include "cli/exit_status.h"
#include "cli/mac_text.h"
#include "common/kit.h"

namespace {

// The main help's footer. Each subcommand's footer only points back here.
constexpr char kExitStatuses[] =
    "Exit status:\n"
    "  0    success\n"
    "  1    the operation failed (history: the history cannot be read)\n"
    "  2    usage error, or a choice is needed and there is no terminal to ask (history: a bad\n"
    "       filter word)\n"
    "  3    the hardware warning was declined\n"
    "  4    the interface list is unavailable, or the interface is not ready\n"
    "  5    the toolchain is missing (no Kernel folder, or a member)\n"
    "  6    the toolchain is busy: another instance kept it past --wait\n"
    "  130  interrupted (Ctrl+C; 128 + the signal's number)\n";

// A subcommand's help: the global options it also takes, and where the exit statuses are.
std::string SubcommandFooter(const CLI::App& app) {
  // Lists the options registered on `app` when it is called. ParseCommandLine calls it only after
  // every global option is added, so the list is complete.
  std::string text = "Global options (before or after the subcommand):\n";
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_name() == "--help") continue;  // each subcommand lists its own
    // All of the option's names joined, such as "-C,--home". Options that take a value (type size
    // not 0) get their type name appended; flags do not.
    std::string names = option->get_name(false, true);
    if (option->get_type_size() != 0) names += " " + option->get_type_name();
    // Pads the names to 26 columns so the descriptions line up. Longer names are kept whole and
    // followed by a single space.
    if (names.size() < 26) names.resize(26, ' ');
    text += "  " + names + " " + option->get_description() + "\n";
  }
  return text + "\nExit statuses: see 'vor-upgrade-cli --help'.\n";
}

// Prints one line prefixed with the program name and returns the usage status, which the caller
// hands back as the exit status.
int Refuse(const std::string& line) {
  std::fprintf(stderr, "vor-upgrade-cli: %s (see --help)\n", line.c_str());
  return kExitUsage;
}

// On failure this fills `error` and returns nullopt. On success `error` is left as it was.
std::optional<MacAddress> CheckMac(const std::string& text, std::string& error) {
  std::optional<MacAddress> mac = ParseMacText(text);
  if (!mac) {
    error = "'" + text + "' is not a MAC address (six two-digit hexadecimal numbers, " +
            "such as 00-01-40-12-34-56)";
  }
  return mac;
}

// A target named twice (in any text form, on the line or in --from) is upgraded once: the second
// flash of one bridge in a batch is never what was meant. Said once, naming each.
void MergeRepeatedTargets(Request& request) {
  std::vector<MacAddress> kept;
  std::vector<MacAddress> repeated;
  // The first occurrence of each address keeps its place. A MAC named three times enters
  // `repeated` only once, so the note names it once.
  for (const MacAddress& mac : request.a_targets) {
    if (std::find(kept.begin(), kept.end(), mac) == kept.end()) {
      kept.push_back(mac);
    } else if (std::find(repeated.begin(), repeated.end(), mac) == repeated.end()) {
      repeated.push_back(mac);
    }
  }
  // When nothing repeats, the request is left as it came and nothing is printed.
  if (repeated.empty()) return;
  request.a_targets = std::move(kept);
  // With -q the duplicates are still dropped; only the note is left out.
  if (request.quiet) return;
  std::string names;
  // Joins the repeated addresses with ", ", for example "00-01-40-12-34-56, 00-01-40-12-34-57".
  for (const MacAddress& mac : repeated) names += (names.empty() ? "" : ", ") + DashForm(mac);
  std::fprintf(stderr, "vor-upgrade-cli: targets named more than once are taken once: %s\n",
               names.c_str());
}

}  // namespace

std::variant<Request, int> ParseCommandLine(int argc, const char* const* argv) {
  Request request;
  CLI::App app(
      "Firmware upgrade and diagnostics of HPNA Ethernet bridges, without a window: the "
      "operations of vor-upgrade through the Kernel toolchain of the home folder.",
      "vor-upgrade-cli");
  app.footer(kExitStatuses);
  app.set_version_flag("--version", "vor-upgrade-cli " + std::string(kVersionText));
  // Exactly one subcommand must be given; CLI11 treats zero or two as a parse error.
  app.require_subcommand(1);
  app.add_option("-C,--home", request.home,
                 "the folder holding Kernel and Tool (default: the current directory)")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_flag("--demo", request.demo,
               "use the simulated bridges: a simulated toolchain kept in "
               "$XDG_DATA_HOME/vor-upgrade/demo is the home folder");
  app.add_flag("--json", request.json,
               "print one JSON document on standard output; questions are not asked (the "
               "hardware warning is declined unless -y)");
  app.add_flag("--json-seq", request.json_seq,
               "print one JSON object per event on standard output as it happens, one a line "
               "(see the manual); with --json the document follows as the last line");
  app.add_flag("-q,--quiet", request.quiet, "no log lines on standard error");
  app.add_flag("-v,--verbose", request.verbose, "copy what members print to standard error");
  // wait_seconds stays nullopt when --wait is absent, which means waiting until the folder is
  // free.
  app.add_option("--wait", request.wait_seconds,
                 "while another instance works in the Kernel folder, wait at most SECONDS, then "
                 "give up with status 6 (default: wait until it is free)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--member-timeout", request.member_timeout,
                 "stop a toolchain member still running after SECONDS, as Ctrl+C would (also "
                 "program_flash.bat, without asking: the limit was chosen in advance); the "
                 "operation fails and says so")
      ->type_name("SECONDS")
      ->check(CLI::PositiveNumber);
  app.add_flag("--no-history", request.no_history,
               "record nothing in the operation history ('history' still reads it)");

  // Addresses are parsed into these raw texts and checked only after parsing, so a bad MAC gets
  // this program's own message.
  std::string a_target, b_target;
  std::vector<std::string> a_targets;
  std::string from;
  const auto add = [&](const char* name, const char* description) {
    CLI::App* sub = app.add_subcommand(name, description);
    // fallthrough lets global options follow the subcommand name, as the footer promises ("before
    // or after the subcommand").
    sub->fallthrough();
    return sub;
  };
  const auto interface_option = [&](CLI::App* sub) {
    sub->add_option("-i,--interface", request.interface,
                    "the interface: its device name (eth0) or its number in 'interfaces'")
        ->required();
  };

  add("interfaces", "list the interfaces (number, device, label, IPv4 address, DHCP, ready)");
  CLI::App* query = add("query-mac", "read the A target's MAC address");
  interface_option(query);
  CLI::App* version = add("version", "read the A target's firmware version and device information");
  interface_option(version);
  // version requires its A target, while diagnose's is optional. Both write the same `a_target`
  // string; upgrade alone fills the `a_targets` vector.
  version->add_option("-a,--a-target", a_target, "the A target's MAC address")->required();
  CLI::App* upgrade = add("upgrade", "upgrade the firmware of one or more A targets in turn");
  interface_option(upgrade);
  upgrade->add_option("-a,--a-target", a_targets, "an A target's MAC address (repeatable)");
  upgrade->add_option("--from", from, "a file of A targets, one MAC address a line");
  upgrade->add_flag("-y,--yes", request.assume_yes,
                    "answer Yes to the hardware warning (without a terminal, or with --json, it "
                    "is declined)");
  upgrade->add_flag("--stop-on-failure", request.stop_on_failure,
                    "end a batch at the first target that is not upgraded (or current)");
  upgrade->add_flag("--reinstall", request.reinstall,
                    "program a target that already runs the kit's version too (otherwise it is "
                    "left alone and reported current)");
  CLI::App* stations = add("stations", "list the A target and the B targets it sees");
  interface_option(stations);
  CLI::App* diagnose = add("diagnose", "run the link diagnostic between A and B");
  interface_option(diagnose);
  diagnose->add_option("-a,--a-target", a_target, "the A target (default: found as by 'stations')");
  diagnose->add_option("-b,--b-target", b_target,
                       "the B target (default: found; asked for when several answer)");
  diagnose->add_option("--pe", request.pe, "the PE value handed to the link test (default 255)");
  CLI::App* history =
      add("history", "print the recorded operations of both front ends, oldest first");
  history->add_option("--mac", request.history_mac, "only records with this A or B target");
  history->add_option("--since", request.history_since,
                      "only records started at or after DATE (YYYY-MM-DD[THH:MM[:SS]], UTC)");
  history->add_option("--outcome", request.history_outcome,
                      "only records with this outcome (succeeded, failed, declined, stopped, "
                      "timed out, interrupted, open)");
  history->add_flag("--csv", request.csv, "print CSV (every field, member runs and log lines)");
  history->add_flag("--json-document", request.json_document,
                    "with --json: one object with schema, program, version and the records, "
                    "instead of the bare array");
  history->add_flag("--bridges", request.history_bridges,
                    "one row per A target: the last version read, the last operation, its "
                    "outcome and time, and the count of operations");

  // Built only after every global option is registered. get_subcommands with an empty filter
  // returns all subcommands, so each one gets the same footer.
  const std::string sub_footer = SubcommandFooter(app);
  for (CLI::App* sub : app.get_subcommands({})) sub->footer(sub_footer);

  // In CLI11 the help and version exceptions derive from ParseError, so they must be caught first.
  // app.exit prints the help or version and returns its status. Any other parse error becomes one
  // refusal line with the usage status.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return Refuse(e.what());
  }
  // After a successful parse, require_subcommand(1) leaves exactly one chosen subcommand, so
  // front() has an element.
  const CLI::App* chosen = app.get_subcommands().front();
  request.command = chosen->get_name();

  std::string error;
  // get_option_no_throw returns null when the chosen subcommand lacks that option, for example
  // --from on diagnose. count is then never asked of an option it does not have.
  const auto given = [chosen](const char* name) {
    return chosen->get_option_no_throw(name) != nullptr && chosen->count(name) > 0;
  };
  // The single -a of version and diagnose joins the vector, so one loop checks every A address.
  // The first address that does not parse refuses the whole line.
  if (given("--a-target") && request.command != "upgrade") a_targets.push_back(a_target);
  for (const std::string& text : a_targets) {
    std::optional<MacAddress> mac = CheckMac(text, error);
    if (!mac) return Refuse(error);
    request.a_targets.push_back(*mac);
  }
  if (given("--b-target")) {
    request.b_target = CheckMac(b_target, error);
    if (!request.b_target) return Refuse(error);
  }
  // Targets from the file are appended after those from -a. When the same address appears in both,
  // the merge keeps its place from the command line.
  if (given("--from")) {
    std::optional<std::vector<MacAddress>> listed = ReadTargetFile(from, error);
    if (!listed) return Refuse(error);
    request.a_targets.insert(request.a_targets.end(), listed->begin(), listed->end());
  }
  // Merging runs before the emptiness check. It only removes repeats and never empties a non-empty
  // list.
  MergeRepeatedTargets(request);
  if (request.command == "upgrade" && request.a_targets.empty()) {
    return Refuse("upgrade needs a target: -a MAC or --from FILE");
  }
  // The option clashes are checked after the addresses, so a bad MAC is reported before a clash.
  // Only the first problem found is said.
  if (request.quiet && request.verbose) return Refuse("-q and -v exclude each other");
  if (request.demo && !request.home.empty()) return Refuse("--demo and --home exclude each other");
  if (request.csv && request.json) return Refuse("--csv and --json exclude each other");
  if (request.json_document && !request.json) return Refuse("--json-document needs --json");
  if (request.json_seq && request.command == "history") {
    return Refuse("--json-seq reports operations on a bridge; history has none");
  }
  // given() reports only filters actually typed, so --bridges alone passes even though the filter
  // strings have default values.
  if (request.history_bridges && (given("--mac") || given("--since") || given("--outcome"))) {
    return Refuse("--bridges takes no filter: it shows every A target");
  }
  return request;
}
