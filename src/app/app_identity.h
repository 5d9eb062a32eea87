// SPDX-License-Identifier: GPL-3.0-or-later
// The application's identity, shared by the desktop entry, the metainfo and QSettings.
#pragma once

inline constexpr char kApplicationId[] = "io.github.vorupgrade.VorUpgrade";
inline constexpr char kProgramName[] = "vor-upgrade";

// Names the application (QSettings, the desktop entry it belongs to) and sets the window icon.
void SetApplicationIdentity();
