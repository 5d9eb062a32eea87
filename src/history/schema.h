// SPDX-License-Identifier: GPL-3.0-or-later
// The history file's tables and the steps that bring a file of any earlier version up to date.
#pragma once

#include <string_view>
#include <vector>

// One step per schema version: migration i turns a file of version i into version i + 1
// (version 0 is an empty file). Steps are only ever appended; a shipped step never changes.
const std::vector<std::string_view>& SchemaMigrations();

inline int CurrentSchemaVersion() { return static_cast<int>(SchemaMigrations().size()); }
