// SPDX-License-Identifier: GPL-3.0-or-later
// The hardware configuration a device information line names.
#pragma once

#include <string>
#include <string_view>

// The configuration named by the hardware field of a device information line, "...hw=W1 W2 #W3
// pin=...": "W1_W2_W3"; W1 alone when fewer words follow the pattern; empty without any word.
std::string TargetHardwareConfig(std::string_view devinf_line);
