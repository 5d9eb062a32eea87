// SPDX-License-Identifier: GPL-3.0-or-later
// Tests that only root can run (network namespaces, a private X server): where they cannot run they
// skip, unless VOR_REQUIRE_ROOT_TESTS=1 says that this run must run them (the CI, as root); there a
// missing right or tool fails the run instead of turning into a silent pass.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// True when the environment holds VOR_REQUIRE_ROOT_TESTS=1.
bool RootTestsRequired();

// Why a root-only test cannot run here: not root, or a program of `tools` that is not on the PATH.
// nullopt when it can.
std::optional<std::string> RootTestBlocker(const std::vector<std::string>& tools = {});

// For a fixture's SetUp (it returns from the function it is used in, which must return void, so
// the test body never runs): skips the test for `reason`, or fails it when root tests are
// required.
#define VOR_ROOT_TEST_CANNOT_RUN(reason)                                               \
  do {                                                                                 \
    if (RootTestsRequired()) {                                                         \
      GTEST_FAIL() << "VOR_REQUIRE_ROOT_TESTS=1, yet this test cannot run: "           \
                   << (reason);                                                        \
    }                                                                                  \
    GTEST_SKIP() << (reason);                                                          \
  } while (false)
