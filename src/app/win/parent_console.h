// SPDX-License-Identifier: GPL-3.0-or-later
// A window program has no console of its own: what it prints before the window opens (--help,
// --version, start-up errors) goes to the console it was started from, if there is one.
#pragma once

// Leaves standard output and error alone where they already name a file or pipe (redirected);
// otherwise attaches to the parent process's console and points them at it. Without a parent
// console nothing changes and the text is lost, as for any window program started from Explorer.
void UseParentConsole();
