// SPDX-License-Identifier: GPL-3.0-or-later
// Checks before the application object exists: a usable display, and a session bus that libdbus
// need not start itself.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Environment lookup, so the checks can be tested without touching the process's environment.
using EnvLookup = std::function<std::optional<std::string>(const char*)>;
EnvLookup ProcessEnvironment();

// The message for a start without a usable display, or nullopt when the chosen platform has one
// (or needs none: offscreen, minimal, vnc...). The platform comes from -platform among
// `qt_arguments`, else QT_QPA_PLATFORM, else Qt's default (X11 or Wayland).
std::optional<std::string> NoDisplayMessage(const std::vector<std::string>& qt_arguments,
                                            const EnvLookup& env);
inline constexpr char kNoDisplayMessage[] =
    "no display: set DISPLAY or WAYLAND_DISPLAY, or use the command-line front end";

// Whether the window should keep libdbus from starting a session bus of its own. With no session
// bus to be found, the first connection makes libdbus run `dbus-launch --autolaunch`, which, when
// it cannot write to $HOME, holds the start up for three seconds before it gives up.
bool ShouldDisableBusAutolaunch(const EnvLookup& env, const std::function<bool(const std::string&)>& exists,
                                const std::function<bool(const std::string&)>& writable);
// Applies it to this process: DBUS_SESSION_BUS_ADDRESS=disabled: when the above holds.
void AvoidBusAutolaunch();
