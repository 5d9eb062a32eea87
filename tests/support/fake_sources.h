// SPDX-License-Identifier: GPL-3.0-or-later
// Scripted capture-device and adapter sources for window and table tests.
#pragma once

#include <optional>
#include <vector>

#include "net/sources.h"

// Each call to Devices counts itself in `calls` and returns a copy of `list`; a test scripts the
// devices by filling `list`, or makes the source answer with no list by setting it to nullopt.
class FakeDevices final : public DeviceSource {
 public:
  std::optional<std::vector<CaptureDevice>> Devices() override {
    ++calls;
    return list;
  }
  std::optional<std::vector<CaptureDevice>> list = std::vector<CaptureDevice>{};
  int calls = 0;
};

// The same scheme for adapters: `table` starts as an empty list rather than nullopt, so an
// untouched fake answers with no adapters.
class FakeAdapters final : public AdapterSource {
 public:
  std::optional<std::vector<AdapterRecord>> Adapters() override {
    ++calls;
    return table;
  }
  std::optional<std::vector<AdapterRecord>> table = std::vector<AdapterRecord>{};
  int calls = 0;
};
