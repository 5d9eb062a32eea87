// SPDX-License-Identifier: GPL-3.0-or-later
// Windows starts a batch member through cmd, which interprets its command line: text typed by the
// user must not reach cmd as anything but plain words.
#pragma once

#include <optional>
#include <string>

namespace win {

// True when `path` names a batch file (.bat or .cmd, any case), which Windows runs through cmd.
bool IsBatchFile(const std::string& path);

// Why `path` with `args` cannot be handed to cmd safely, or nullopt when it can. The argument line
// may hold none of cmd's operator, escape, expansion and grouping characters (& | < > ^ % " ( ) !),
// nor the separators it reads like a blank (, ; =), nor a line break; the path stands in double quotes, where only % and " still act. A NUL byte
// would cut the command line short for any member.
std::optional<std::string> UnsafeCommandLine(const std::string& path, const std::string& args);

}  // namespace win
