// The process table as tests see it: which processes of a group or session are still alive.
#pragma once

#include <set>

enum class ProcessKey { kGroup, kSession };

// Live (not zombie) processes whose process group or session, as `key` says, is `id`.
std::set<long> LiveProcesses(ProcessKey key, long id);

// The same, given up to `settle_ms` to become empty: a process killed a moment ago may not have
// left the table yet.
std::set<long> LiveProcessesAfterSettling(ProcessKey key, long id, int settle_ms = 2000);
