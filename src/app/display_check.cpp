// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the window can show at all, and keeping libdbus from stalling the start.
#include "app/display_check.h"

#include <unistd.h>

#include <cstdlib>

#include "app/startup_options.h"

namespace {

// A variable set to the empty string counts as unset, so DISPLAY="" does not make X11 usable.
bool NonEmpty(const EnvLookup& env, const char* name) {
  std::optional<std::string> value = env(name);
  return value && !value->empty();
}

}  // namespace

// The value is copied into a string so it outlives later changes to the process environment.
EnvLookup ProcessEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

bool ShouldDisableBusAutolaunch(const EnvLookup& env,
                                const std::function<bool(const std::string&)>& exists,
                                const std::function<bool(const std::string&)>& writable) {
  // Only presence is tested here: any address, even an empty one, means libdbus is told where the
  // bus is.
  if (env("DBUS_SESSION_BUS_ADDRESS")) return false;
  const std::optional<std::string> runtime = env("XDG_RUNTIME_DIR");
  if (runtime && exists(*runtime + "/bus")) return false;  // the bus is found there, no launch
  const std::optional<std::string> home = env("HOME");
  // With no HOME, or one this process cannot write to, the autolaunch would stall, so it is
  // disabled.
  return !home || !writable(*home);
}

void AvoidBusAutolaunch() {
#ifdef _WIN32
  // Windows has no session bus: nothing to launch.
#else
  const auto exists = [](const std::string& path) { return ::access(path.c_str(), F_OK) == 0; };
  const auto writable = [](const std::string& path) { return ::access(path.c_str(), W_OK) == 0; };
  if (ShouldDisableBusAutolaunch(ProcessEnvironment(), exists, writable)) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  }
#endif
}

std::optional<std::string> NoDisplayMessage(const std::vector<std::string>& qt_arguments,
                                            const EnvLookup& env) {
  std::string platform;
  bool display_option = false;
  // A later -platform overrides an earlier one; an option with no following argument leaves its
  // value empty.
  for (std::size_t i = 0; i < qt_arguments.size(); ++i) {
    bool inline_value = false;
    const std::string name = QtOptionName(qt_arguments[i], inline_value);
    if (name != "platform" && name != "display") continue;
    std::string value;
    if (inline_value) {
      // The value follows the '=' within the same argument.
      value = qt_arguments[i].substr(qt_arguments[i].find('=') + 1);
    } else if (i + 1 < qt_arguments.size()) {
      // The separate value argument is consumed so it is not read as an option itself.
      value = qt_arguments[++i];
    }
    if (name == "platform") platform = value;
    // A -display with a value makes X11 usable even when DISPLAY is unset.
    if (name == "display" && !value.empty()) display_option = true;
  }
  if (platform.empty()) platform = env("QT_QPA_PLATFORM").value_or("");

  const bool x11 = display_option || NonEmpty(env, "DISPLAY");
  const bool wayland = NonEmpty(env, "WAYLAND_DISPLAY");
  if (platform.empty()) {
    if (x11 || wayland) return std::nullopt;
    return std::string(kNoDisplayMessage);
  }
  // A list such as "wayland;xcb" is tried in order: one usable entry is enough.
  std::size_t start = 0;
  // Using <= lets an empty trailing entry, as in "xcb;", be read; such entries match no branch and
  // are skipped. Example: "wayland;xcb" with only DISPLAY set fails the wayland entry, then the
  // xcb entry returns nullopt.
  while (start <= platform.size()) {
    std::size_t end = platform.find(';', start);
    if (end == std::string::npos) end = platform.size();
    const std::string entry = platform.substr(start, end - start);
    // Options after ':' are dropped, so "xcb:foo" is matched as "xcb".
    const std::string name = entry.substr(0, entry.find(':'));
    if (name == "xcb") {
      if (x11) return std::nullopt;
    } else if (name.rfind("wayland", 0) == 0) {
      if (wayland) return std::nullopt;
    } else if (!name.empty()) {
      return std::nullopt;  // offscreen, minimal, vnc, eglfs...: no display server needed
    }
    start = end + 1;
  }
  return std::string(kNoDisplayMessage);
}
