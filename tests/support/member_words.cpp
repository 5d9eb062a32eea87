// SPDX-License-Identifier: GPL-3.0-or-later
// The shared table of member runs per action.
#include "support/member_words.h"

#include "support/temp_home.h"

namespace {

// Turns a target's dash form into colon form by replacing every '-', so "00-01-40-12-34-56"
// becomes "00:01:40:12:34:56"; the answering members print targets in this form.
std::string Colon(std::string dash) {
  for (char& c : dash) {
    if (c == '-') c = ':';
  }
  return dash;
}

std::string Call(const std::string& member, const std::string& cwd,
                 const std::vector<std::string>& words) {
  std::string line = member + "|" + cwd;
  for (const std::string& word : words) line += "|" + word;
  return line;
}

// The PE field's words: split at blanks as the member receives them.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  // The appended blank flushes the last word, and runs of blanks or tabs add no empty words, so "
  // 255  7" gives {"255", "7"}.
  for (char c : text + " ") {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

}  // namespace

std::vector<std::string> ExpectedCalls(MemberAction action, const MemberInputs& in) {
  // Batch members run in the Kernel folder under home, while read.exe runs in home itself.
  const std::string kernel = in.home + "/Kernel";
  const std::vector<std::string> ip_and_a{in.ip, in.a_target};
  const std::string read_exe =
      Call("read.exe", in.home, {"-i", in.ip, "-m", in.a_target, "-a", "0x0"});
  const std::vector<std::string> version_query{Call("version.bat", kernel, ip_and_a),
                                               Call("get_device_type.bat", kernel, ip_and_a),
                                               Call("get_devinf.bat", kernel, ip_and_a)};
  switch (action) {
    case MemberAction::kUpgradeQuery:
      return {Call("query_address.bat", kernel, {in.ip})};
    case MemberAction::kGetVersion:
      return version_query;
    // Download reads the device info, runs read.exe, programs the flash, and is then followed by
    // the three version-query calls in the same order as Get Version.
    case MemberAction::kDownload: {
      std::vector<std::string> calls{Call("get_devinf.bat", kernel, ip_and_a), read_exe,
                                     Call("program_flash.bat", kernel,
                                          {in.ip, in.a_target, "Coax_4-20_1.0",
                                           "../Tool/prm_VOR512.inf", in.a_target, "NO_PRM_INF"})};
      calls.insert(calls.end(), version_query.begin(), version_query.end());
      return calls;
    }
    case MemberAction::kDiagQuery:
      return {Call("query_address.bat", kernel, {in.ip}),
              Call("get_stations.bat", kernel, ip_and_a)};
    // The words are the address, both targets, the PE text split at blanks, then the fixed 1400
    // and 10000. With pe "255" that gives ip, A, B, 255, 1400, 10000.
    case MemberAction::kDiagnose: {
      std::vector<std::string> words{in.ip, in.a_target, in.b_target};
      for (const std::string& word : Words(in.pe)) words.push_back(word);
      words.push_back("1400");
      words.push_back("10000");
      return {read_exe, Call("per_test.bat", kernel, words)};
    }
  }
  // Reached only for a value outside the enum's listed cases.
  return {};
}

// Each member writes a fixed answer into the file named in its script. query_address.bat gives the
// A target in colon form, get_stations.bat lists A then B one per line, and read.exe and
// program_flash.bat just exit 0.
void WriteAnsweringMembers(const TempHome& home, const MemberInputs& in) {
  home.WriteMember("query_address.bat", "echo " + Colon(in.a_target) + " > query_address.tmp");
  home.WriteMember("get_stations.bat", "printf '%s\\n' " + Colon(in.a_target) + " " +
                                           Colon(in.b_target) + " > get_stations.tmp");
  home.WriteMember("read.exe", "exit 0");
  home.WriteMember("version.bat", "echo '2.7.3 Dec 21 2006 00:25:10' > verinfo.txt");
  home.WriteMember("get_device_type.bat", "echo 21 > get_device_type.tmp");
  home.WriteMember("get_devinf.bat",
                   "echo 'VOR512 rev=B hw=Coax 4-20 #1.0 pin=0' > get_devinf.tmp");
  home.WriteMember("program_flash.bat", "exit 0");
  home.WriteMember("per_test.bat",
                   "echo 'pkts 10000 per 0.01 snr 31.2 db, rate: 16Mbaud/ 4bits' > snr.tmp");
}
