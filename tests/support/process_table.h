// SPDX-License-Identifier: GPL-3.0-or-later
// The process table as tests see it: which processes of a group or session are still alive, and
// this process's own resident memory.
#pragma once

#include <set>

#include <string>
#include <vector>

// One process as /proc/PID/stat gives it.
struct ProcessEntry {
  long pid = 0;
  char state = 0;  // 'Z': a zombie, already ended
  long parent = 0;
  long group = 0;
  long session = 0;
};

// Every process of the table; one that ends while it is read is left out.
std::vector<ProcessEntry> ProcessTable();

// The process's executable (the target of /proc/PID/exe) and its first argument word, or "".
std::string ProcessExecutable(long pid);
std::string ProcessArgv0(long pid);

enum class ProcessKey { kGroup, kSession };

// Live (not zombie) processes whose process group or session, as `key` says, is `id`.
std::set<long> LiveProcesses(ProcessKey key, long id);

// The same, given up to `settle_ms` to become empty: a process killed a moment ago may not have
// left the table yet. The limit is a hang guard far above a busy machine's pace; an empty set
// returns at once.
std::set<long> LiveProcessesAfterSettling(ProcessKey key, long id, int settle_ms = 30000);

// This process's resident set in KiB (VmRSS), or -1.
long ResidentKib();

// True in a build with AddressSanitizer, whose allocator keeps freed memory in quarantine: there
// resident memory says nothing about what the program keeps, and only the leak check counts.
constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif
