// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the command line's --from list: the batch file of A target addresses, read from a file
// as the command line reads it (an in-memory file stands in for it).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/mac_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("from_list", MFD_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t got = ::write(fd, data + written, size - written);
    if (got <= 0) break;
    written += static_cast<std::size_t>(got);
  }
  std::string error;
  const std::optional<std::vector<MacAddress>> targets =
      ReadTargetFile("/proc/self/fd/" + std::to_string(fd), error);
  ::close(fd);
  // Either addresses or a reason, never both nor neither; every address takes at least one line.
  if (targets.has_value() != error.empty()) __builtin_trap();
  if (targets && targets->size() > size / 6 + 1) __builtin_trap();
  return 0;
}
