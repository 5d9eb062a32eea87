// SPDX-License-Identifier: GPL-3.0-or-later
// The current directory the window starts in.
#pragma once

#include <optional>
#include <string>

// Checks that the current directory still exists and can be read; the error message otherwise.
std::optional<std::string> CurrentDirectoryProblem();
