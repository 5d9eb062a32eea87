// SPDX-License-Identifier: GPL-3.0-or-later
// The vendor's Windows toolchain on Linux: a member that is a Windows program or a batch file runs
// through Wine with the Windows build's semantics, under a small Windows host program of our own
// that starts it in a job object and hands back its 32-bit exit status through a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class Desk;
struct MemberCommand;
struct MemberExit;

namespace wine_member {

// True for a file that starts with "MZ" (a Windows program), and for a .bat or .cmd text file whose
// first line is not a "#!" line (a batch file). Links are followed; anything else runs natively.
bool IsWindowsMember(const std::string& path);

// Runs `command` as the Windows build would, through Wine on the member's terminal, and waits for
// it through the desk: the member's own signed 32-bit status; a stopped member's signal status when
// it was stopped before it ended; nullopt (-1 for the operation) when it cannot be run, with the
// reason in an error box (Wine missing, the host missing, an argument line cmd would act on).
std::optional<MemberExit> Run(Desk& desk, const MemberCommand& command);

// `path` as Wine's programs see it: an absolute path on drive Z: (Wine's view of /), a relative
// one as it is; slashes become backslashes.
std::string WindowsPath(const std::string& path);

// Where things are looked for; each has an environment override (in parentheses).
// The Wine loader (VOR_WINE64): wine64 on PATH, else /usr/lib/wine/wine64. nullopt: not installed.
std::optional<std::string> FindWineLoader();
// The host program (VOR_MEMBER_HOST): vor-member-host.exe beside the running program, in
// ../lib/vor-upgrade from it, in /usr/lib/vor-upgrade, or where this build made it.
std::optional<std::string> FindHost();
// The utility's own Wine prefix (VOR_WINEPREFIX): $XDG_DATA_HOME/vor-upgrade/wine, XDG_DATA_HOME
// defaulting to ~/.local/share.
std::string PrefixPath();

// Creates the prefix when it does not exist yet (shown through the desk: a notice, then how long it
// took) and makes sure a Wine server that outlives single members runs for it. An error text when
// Wine cannot be prepared.
std::optional<std::string> PrepareWine(Desk& desk, const std::string& loader);

// Ends the prefix's Wine server and every Windows program of the prefix with it.
void EndWineServer(const std::string& loader);

}  // namespace wine_member
