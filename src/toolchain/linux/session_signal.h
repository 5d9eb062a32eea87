// SPDX-License-Identifier: GPL-3.0-or-later
// Signalling everything a member started: its process group, itself, and any process of its
// session that a job-control shell moved into a group of its own.
#pragma once

#include <sys/types.h>

namespace posix_process {

// Sends `number` to every process of the session that `leader` leads. Only while `leader` is
// not yet reaped: until then neither its process id nor its session id can be reused.
void SignalSession(pid_t leader, int number);

}  // namespace posix_process
