// SPDX-License-Identifier: GPL-3.0-or-later
// The window's settings beyond the home folder, in the same settings file.
#pragma once

#include <chrono>
#include <optional>

class QSettings;

// "member-timeout": seconds after which a member still running is stopped; absent, 0, negative
// or not a number: no limit (the default).
std::optional<std::chrono::milliseconds> MemberTimeoutSetting(const QSettings& settings);
void SetMemberTimeoutSetting(QSettings& settings, std::optional<std::chrono::milliseconds> limit);

inline constexpr char kMemberTimeoutKey[] = "member-timeout";
