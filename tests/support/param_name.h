// SPDX-License-Identifier: GPL-3.0-or-later
// A parameterised case named by its table row's `name`.
#pragma once

#include <gtest/gtest.h>

#include <string>

struct ParamName {
  template <typename T>
  std::string operator()(const testing::TestParamInfo<T>& row) const {
    return std::string(row.param.name);
  }
};
