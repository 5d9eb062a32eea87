// SPDX-License-Identifier: GPL-3.0-or-later
// The bench of simulated bridges: parsing, lookups and the locked, atomic firmware change.
#include "bench.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "common/mac_address.h"
#include "platform.h"

namespace {

// Carriage return counts as blank so that lines of a text with CR-LF endings, split on '\n' alone,
// lose the trailing '\r' when trimmed.
constexpr std::string_view kBlank = " \t\r";
// Inclusive upper bound for both flash-ms and a fault delay; 600000 ms is ten minutes.
constexpr int kMaxMilliseconds = 600000;
constexpr int kMaxFloodMebibytes = 100000;
constexpr int kDefaultFloodMebibytes = 100;
// Shown only in the unknown-fault message, so it must list the same kinds that ParseFault accepts.
constexpr char kFaultKinds[] =
    "unreachable, no-file, malformed, status N, delay MS, hang, hang-ignore-term, wait-key, "
    "flood [MB]";

// For example "  a b \r" gives "a b"; text that is all blanks, or empty, gives an empty view.
std::string_view Trim(std::string_view text) {
  std::size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(kBlank);
  return text.substr(first, last - first + 1);
}

// Splits off the first blank-separated word; `rest` keeps the trimmed remainder.
std::string_view FirstWord(std::string_view text, std::string_view& rest) {
  // Expects text without leading blanks: a leading blank would give an empty first word. Example:
  // "fault  x y" gives "fault", with rest "x y".
  std::size_t end = text.find_first_of(kBlank);
  if (end == std::string_view::npos) {
    rest = {};
    return text;
  }
  rest = Trim(text.substr(end));
  return text.substr(0, end);
}

// FirstWord takes its text by value, so the same `rest` can be both its input and its output.
// Words are never empty.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::string_view rest = Trim(text);
  while (!rest.empty()) words.push_back(FirstWord(rest, rest));
  return words;
}

// The whole text must be the number, with no blanks or '+', and the bounds are inclusive. For
// example "-5" passes for -255 to 255, while "12ms", "" and values beyond int fail.
std::optional<int> ParseInt(std::string_view text, int low, int high) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// Accepts any complete decimal or exponent form, such as "-3.5" or "1e2"; an empty text is
// refused.
bool IsNumber(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// Reads the words after "fault" into `all`, keyed by member. Returns an error text, empty when
// the words are right.
std::string ParseFault(std::string_view rest, std::map<std::string, Faults, std::less<>>& all) {
  std::vector<std::string_view> words = Words(rest);
  // The member must be one of kMemberNames, spelled exactly.
  if (words.size() < 2 || !IsMemberName(words[0])) {
    return "fault wants a member name (such as program_flash.bat) and a kind";
  }
  if (words.size() > 3) return "fault has too many words";
  // operator[] creates the member's entry on its first mention and reuses it after that, so
  // switches from several lines land together.
  Faults& faults = all[std::string(words[0])];
  std::string_view kind = words[1];
  // Flag kinds accept no value and status and delay require one. A mismatch such as "hang 5" falls
  // through to the unknown-kind message.
  bool has_value = words.size() == 3;
  if (kind == "unreachable" && !has_value) {
    faults.unreachable = true;
  } else if (kind == "no-file" && !has_value) {
    faults.no_file = true;
  } else if (kind == "malformed" && !has_value) {
    faults.malformed = true;
  } else if (kind == "hang" && !has_value) {
    faults.hang = Hang::kYes;
  } else if (kind == "hang-ignore-term" && !has_value) {
    faults.hang = Hang::kIgnoreTerm;
  } else if (kind == "wait-key" && !has_value) {
    faults.wait_key = true;
  } else if (kind == "flood") {
    // "flood" alone means 100 MiB. "flood 0" keeps the switch set, but nothing is printed.
    faults.flood_mb = has_value ? ParseInt(words[2], 0, kMaxFloodMebibytes)
                                : std::optional<int>(kDefaultFloodMebibytes);
    if (!faults.flood_mb) return "fault flood wants mebibytes from 0 to 100000";
  } else if (kind == "status" && has_value) {
    faults.status = ParseInt(words[2], -255, 255);
    if (!faults.status) return "fault status wants a number from -255 to 255";
  } else if (kind == "delay" && has_value) {
    auto ms = ParseInt(words[2], 0, kMaxMilliseconds);
    if (!ms) return "fault delay wants milliseconds from 0 to 600000";
    // A delay of 0 is accepted; FaultsOf treats 0 as unset when it lays target switches over
    // global ones.
    faults.delay_ms = *ms;
  } else {
    return "unknown fault '" + std::string(rest) + "' (kinds: " + kFaultKinds + ")";
  }
  return {};
}

}  // namespace

// Linear, case-sensitive search of the eight names.
bool IsMemberName(std::string_view name) {
  return std::find(std::begin(kMemberNames), std::end(kMemberNames), name) !=
         std::end(kMemberNames);
}

// Exactly the form the utility writes: the one address reader, then its dash form back.
bool IsDashMac(std::string_view text) {
  // Round trip: only text identical to the dash rendering of the parsed address passes, so any
  // other spelling the parser accepts is refused.
  const std::optional<MacAddress> mac = ParseMacText(text);
  return mac && DashForm(*mac) == text;
}

bool IsIpv4(std::string_view text) {
  int parts = 0;
  while (true) {
    std::size_t dot = text.find('.');
    std::string_view part = text.substr(0, dot);
    // The digit test is needed because from_chars would accept "-0", which ParseInt's range
    // allows. "001" passes.
    if (part.empty() || part.size() > 3 ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        !ParseInt(part, 0, 255)) {
      return false;
    }
    ++parts;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts == 4;
}

std::string ColonMac(std::string_view dash_mac) {
  std::string colon(dash_mac);
  std::replace(colon.begin(), colon.end(), '-', ':');
  return colon;
}

// Trace: "hw=AB CD #EF pin=1" gives "AB_CD_EF"; "hw=AB CD # EF pin=1" takes the fourth word and
// gives the same; "hw=X pin=1" gives "X".
std::string HardwareConfigOf(std::string_view devinf) {
  std::size_t hw = devinf.find("hw=");
  std::size_t pin = devinf.find(" pin=");
  // Only the first "hw=" and the first " pin=" count. A " pin=" before the hw value, or either
  // marker missing, gives an empty result.
  if (hw == std::string_view::npos || pin == std::string_view::npos || pin < hw + 3) return {};
  std::vector<std::string_view> words = Words(devinf.substr(hw + 3, pin - hw - 3));
  // front() needs no emptiness check because Words yields no empty words.
  if (words.size() >= 3 && words[2].front() == '#') {
    std::string_view third = words[2].substr(1);
    if (third.empty() && words.size() >= 4) third = words[3];
    if (!third.empty()) {
      return std::string(words[0]) + "_" + std::string(words[1]) + "_" + std::string(third);
    }
  }
  return words.empty() ? std::string() : std::string(words[0]);
}

// Both texts must match exactly. ParseBench refuses repeated MACs, so at most one target can
// match.
const ATarget* Bench::Find(std::string_view mac, std::string_view via) const {
  for (const ATarget& target : targets) {
    if (target.mac == mac && target.via == via) return &target;
  }
  return nullptr;
}

// Several targets may share an address; the earliest in bench order wins.
const ATarget* Bench::FindVia(std::string_view via) const {
  for (const ATarget& target : targets) {
    if (target.via == via) return &target;
  }
  return nullptr;
}

// Flags are OR'd, so a target can add a flag but not clear a global one. For values, target
// settings win only when set: global delay 500 with target delay 0 stays 500.
Faults Faults::With(const Faults& target) const {
  Faults both = *this;
  both.unreachable = unreachable || target.unreachable;
  both.no_file = no_file || target.no_file;
  both.malformed = malformed || target.malformed;
  both.wait_key = wait_key || target.wait_key;
  if (target.status) both.status = target.status;
  if (target.delay_ms > 0) both.delay_ms = target.delay_ms;
  if (target.hang != Hang::kNo) both.hang = target.hang;
  if (target.flood_mb) both.flood_mb = target.flood_mb;
  return both;
}

// The transparent comparator lets a string_view key be looked up without building a string. A null
// target gives the global switches alone.
Faults Bench::FaultsOf(std::string_view member, const ATarget* target) const {
  auto found = faults.find(member);
  Faults all = found == faults.end() ? Faults{} : found->second;
  if (!target) return all;
  auto own = target->faults.find(member);
  return own == target->faults.end() ? all : all.With(own->second);
}

std::optional<std::string> Bench::WithFirmware(std::string_view mac,
                                               std::string_view firmware) const {
  // Matched by MAC only, ignoring the via address.
  auto target =
      std::find_if(targets.begin(), targets.end(), [&](const ATarget& t) { return t.mac == mac; });
  if (target == targets.end()) return std::nullopt;
  std::string text;
  // Every line, including the last, gets a '\n'. "a\nb" comes back as "a\nb\n".
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == target->firmware_line) {
      const std::string& old = lines[i];
      // Keeps the original indentation; whatever followed the keyword on that line is replaced.
      text += old.substr(0, old.find_first_not_of(kBlank));
      text += "firmware ";
      text += firmware;
    } else {
      text += lines[i];
    }
    text += '\n';
  }
  return text;
}

std::optional<Bench> ParseBench(std::string_view text, std::string& error) {
  Bench bench;
  std::size_t start = 0;
  // The loop stops once start passes the end, so a trailing newline adds no empty line. Empty text
  // yields a bench with no targets, which is returned as valid.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    bench.lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }

  // Points at the latest element of bench.targets and is reset after each emplace_back, the only
  // step that can move the targets.
  ATarget* current = nullptr;
  // Which properties the current A target has had, to catch repeats and omissions.
  std::map<std::string, bool, std::less<>> seen;
  // Lets a missing property be reported at its a-target line rather than where the omission is
  // noticed.
  std::size_t current_line = 0;
  auto fail = [&](std::size_t line, const std::string& message) {
    error = "line " + std::to_string(line + 1) + ": " + message;
    return std::nullopt;
  };
  // Returns the first absent property in this fixed order; b-target lines are optional.
  auto missing = [&]() -> std::string {
    for (std::string_view key : {"via", "firmware", "device-type", "devinf"}) {
      if (!seen.count(key)) return std::string(key);
    }
    return {};
  };

  for (std::size_t n = 0; n < bench.lines.size(); ++n) {
    std::string_view line = Trim(bench.lines[n]);
    // '#' starts a comment only as the first non-blank character; elsewhere it belongs to the
    // value.
    if (line.empty() || line.front() == '#') continue;
    std::string_view rest;
    std::string_view key = FirstWord(line, rest);

    // Allowed anywhere, even inside a target block; the last value wins.
    if (key == "flash-ms") {
      auto ms = ParseInt(rest, 0, kMaxMilliseconds);
      if (!ms) return fail(n, "flash-ms wants milliseconds from 0 to 600000");
      bench.flash_ms = *ms;
    } else if (key == "a-target") {
      // A target's completeness is checked when the next one starts; the last target is checked
      // after the loop.
      if (current && !missing().empty()) {
        return fail(current_line, "a-target " + current->mac + " has no " + missing() + " line");
      }
      // rest is the whole remainder, so extra words after the MAC make the check fail.
      if (!IsDashMac(rest)) return fail(n, "a-target wants a MAC like 00-01-40-12-34-56");
      for (const ATarget& other : bench.targets) {
        if (other.mac == rest) return fail(n, "a-target " + std::string(rest) + " appears twice");
      }
      current = &bench.targets.emplace_back();
      current->mac = rest;
      current_line = n;
      seen.clear();
    } else if (key == "fault") {
      // Indented under an A target, the switch is that target's alone; at the left margin it
      // holds for every target.
      bool indented = kBlank.find(bench.lines[n].front()) != std::string_view::npos;
      // Indentation is judged on the raw line, which cannot be empty here. An indented fault
      // before any a-target is treated as global.
      std::string problem = ParseFault(rest, indented && current ? current->faults : bench.faults);
      if (!problem.empty()) return fail(n, problem);
    } else if (key == "via" || key == "firmware" || key == "device-type" || key == "devinf" ||
               key == "b-target") {
      if (!current) return fail(n, std::string(key) + " comes before any a-target line");
      // seen is cleared at each a-target, so each property may appear once per target; b-target
      // lines may repeat.
      if (key != "b-target" && !seen.emplace(std::string(key), true).second) {
        return fail(n, std::string(key) + " given twice for a-target " + current->mac);
      }
      if (key == "via") {
        if (!IsIpv4(rest)) return fail(n, "via wants an IPv4 address like 127.0.0.1");
        current->via = rest;
      } else if (key == "firmware") {
        if (rest.empty()) return fail(n, "firmware wants a version text");
        current->firmware = rest;
        // Records where the firmware line is, for WithFirmware.
        current->firmware_line = n;
      } else if (key == "device-type") {
        // from_chars in base 16 does not accept a prefix, hence the stripping. "0x21" gives 33;
        // "0x" alone, and values too large for unsigned, are refused.
        std::string_view digits = rest;
        if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
        unsigned value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
          return fail(n, "device-type wants a hexadecimal number like 0x21");
        }
        current->device_type = value;
      } else if (key == "devinf") {
        // Any text is accepted, even an empty one, which still counts as given.
        current->devinf = rest;
      } else {
        // Rate words are not checked. SNR and PER are kept as written, such as "-3.5".
        std::vector<std::string_view> words = Words(rest);
        if (words.size() != 5 || !IsDashMac(words[0]) || !IsNumber(words[1]) ||
            !IsNumber(words[2])) {
          return fail(n, "b-target wants: MAC SNR PER RATE-WORD RATE-WORD");
        }
        current->stations.push_back({std::string(words[0]), std::string(words[1]),
                                     std::string(words[2]), std::string(words[3]),
                                     std::string(words[4])});
      }
    } else {
      return fail(n, "unknown keyword '" + std::string(key) + "'");
    }
  }
  if (current && !missing().empty()) {
    return fail(current_line, "a-target " + current->mac + " has no " + missing() + " line");
  }
  return bench;
}

std::optional<Bench> LoadBench(const std::string& path, std::string& error) {
  std::string text;
  if (!ReadWholeFile(path, text)) {
    error = "cannot read the bench " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::optional<Bench> bench = ParseBench(text, error);
  if (!bench) error = path + ", " + error;
  return bench;
}

bool SetFirmware(const std::string& kernel_dir, std::string_view mac, std::string_view firmware,
                 std::string& error) {
  // The lock is held across the whole read, change and write.
  FileLock lock(kernel_dir + "/" + std::string(kLockFile));
  if (!lock.held()) {
    error = "cannot lock the bench in " + kernel_dir + ": " + lock.error();
    return false;
  }
  std::string path = kernel_dir + "/" + std::string(kBenchFile);
  // Re-reads the file instead of using the bench this run loaded, so changes made since then by
  // other runs are kept.
  std::optional<Bench> bench = LoadBench(path, error);
  if (!bench) return false;
  std::optional<std::string> text = bench->WithFirmware(mac, firmware);
  // The target may have been removed from the file since this run loaded it.
  if (!text) {
    error = "the bench has no a-target " + std::string(mac) + " any more";
    return false;
  }
  return ReplaceAtomically(kernel_dir, path, *text, error);
}
