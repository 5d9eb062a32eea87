// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's exit statuses, as --help, the manual page and docs/cli.md list them.
#pragma once

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;        // the operation failed
inline constexpr int kExitUsage = 2;         // bad input, or a choice needed without a terminal
inline constexpr int kExitDeclined = 3;      // the technician declined the hardware warning
inline constexpr int kExitInterface = 4;     // interface list unavailable, or interface not ready
inline constexpr int kExitToolchain = 5;     // no Kernel folder, or a member missing
inline constexpr int kExitBusy = 6;          // another instance kept the toolchain past --wait
inline constexpr int kExitSignalBase = 128;  // interrupted by signal N: 128 + N (Ctrl+C: 130)
