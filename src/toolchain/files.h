// SPDX-License-Identifier: GPL-3.0-or-later
// The few file-system calls the runner and the Kernel folder protocol make, one implementation per
// platform (linux/files_posix.cpp, win/files_win.cpp). Paths are UTF-8 text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace files {

// The separator the program writes into the paths it forms (HomeDir + separator + "Kernel").
#ifdef _WIN32
inline constexpr char kSeparator[] = "\\";
#else
inline constexpr char kSeparator[] = "/";
#endif

enum class Entry { kNone, kDirectory, kOther };

// What `path` names, links followed.
Entry Look(const std::string& path);
// What stands at `path` itself: a link is reported as kOther and never followed.
Entry LookAtEntry(const std::string& path);
// Removes the entry at `path`, a link itself rather than what it points to; never a directory.
// nullopt when it is gone (or was never there), else the platform's reason.
std::optional<std::string> RemoveEntry(const std::string& path);
// Makes `path` the process's current directory.
bool ChangeDirectory(const std::string& path);
// The process's current directory; empty when it cannot be had.
std::string CurrentDirectory();
// The platform's reason for the call above that just failed (ChangeDirectory, CurrentDirectory).
std::string LastFailure();
// Up to `max_bytes` of a regular file, bytes as they are. nullopt when it cannot be opened, is no
// regular file (a directory, a pipe, a device) or a read fails; never blocks on a pipe.
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t max_bytes);

}  // namespace files
