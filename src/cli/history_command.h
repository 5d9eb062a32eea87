// SPDX-License-Identifier: GPL-3.0-or-later
// The history subcommand: the records of both front ends, filtered, as text, CSV or JSON.
#pragma once

#include "cli/request.h"

// Prints the records `request` asks for and returns the exit status: 0, 1 when the history
// cannot be read (or this build has none), 2 for a bad filter word.
int RunHistoryRequest(const Request& request);
