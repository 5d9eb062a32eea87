// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up guard for both front ends: standard input, output and error always name something.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Otherwise the next descriptor
// opened (the display connection, a member's terminal) takes that number, and whatever is written
// as an error message lands in it. Does nothing on Windows.
void EnsureStandardStreams();
