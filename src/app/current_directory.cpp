// SPDX-License-Identifier: GPL-3.0-or-later
// The check that the current directory is still usable.
#include "app/current_directory.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

std::optional<std::string> CurrentDirectoryProblem() {
  std::error_code error;
  const std::filesystem::path cwd = std::filesystem::current_path(error);
  if (error) {
    if (error.value() == ENOENT) {
      return std::string(
          "the current directory no longer exists (it was deleted); start from an existing "
          "folder or name one with --home DIR");
    }
    return "the current directory cannot be read: " + error.message();
  }
#ifndef _WIN32  // Windows' access() knows no X_OK; a folder that exists can be entered
  if (access(".", R_OK | X_OK) != 0) {
    return "the current directory " + cwd.string() + " cannot be read: " + std::strerror(errno);
  }
#endif
  return std::nullopt;
}
