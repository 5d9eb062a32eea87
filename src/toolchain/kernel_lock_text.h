// SPDX-License-Identifier: GPL-3.0-or-later
// The lock file's content, shared by the platform backends: program, process id and the second the
// lock was taken, one a line.
#pragma once

#include <optional>
#include <string>

#include "toolchain/kernel_lock.h"

std::string KernelLockText(const KernelLockHolder& holder);
std::optional<KernelLockHolder> ParseKernelLockText(const std::string& text);
