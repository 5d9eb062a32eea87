// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8 <-> UTF-16 for the wide-character Windows calls.
#pragma once

#include <string>
#include <string_view>

namespace win {

// UTF-8 text as UTF-16. Text that is not valid UTF-8 is taken in the system's ANSI code page, so a
// single-byte name typed on an older system still reaches the platform as the user wrote it.
std::wstring Widen(std::string_view text);
// UTF-16 text as UTF-8; unpaired surrogates become U+FFFD.
std::string Narrow(std::wstring_view text);

}  // namespace win
