// SPDX-License-Identifier: GPL-3.0-or-later
// Carrying out a request: the same steps as the window's buttons, through the same operations,
// with the terminal desk; the result on standard output as text or as one JSON document.
#pragma once

#include "cli/request.h"

// Runs `request` and returns the exit status.
int RunRequest(const Request& request);
