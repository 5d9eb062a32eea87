// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8 <-> UTF-16 through MultiByteToWideChar and WideCharToMultiByte.
#include "toolchain/win/wide_text.h"

#include <windows.h>

#include <limits>

namespace win {
namespace {

// Sizes the result with a first MultiByteToWideChar call and fills it with a second; `ok` turns
// false only when the text is too long or the sizing call fails, while empty text gives an empty
// result with `ok` still true.
std::wstring Convert(UINT code_page, DWORD flags, std::string_view text, bool& ok) {
  ok = true;
  if (text.empty()) return {};
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    ok = false;
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int wide_size = ::MultiByteToWideChar(code_page, flags, text.data(), size, nullptr, 0);
  // With MB_ERR_INVALID_CHARS, invalid UTF-8 makes the sizing call return 0, and that is what
  // sends Widen to its fallback.
  if (wide_size <= 0) {
    ok = false;
    return {};
  }
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  ::MultiByteToWideChar(code_page, flags, text.data(), size, wide.data(), wide_size);
  return wide;
}

}  // namespace

std::wstring Widen(std::string_view text) {
  bool ok = false;
  std::wstring wide = Convert(CP_UTF8, MB_ERR_INVALID_CHARS, text, ok);
  if (ok) return wide;
  // When the ANSI code page also fails, the result is empty.
  return Convert(CP_ACP, 0, text, ok);
}

// An empty result means empty input, overlong input or a failed conversion alike.
std::string Narrow(std::wstring_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int narrow_size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (narrow_size <= 0) return {};
  std::string narrow(static_cast<std::size_t>(narrow_size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), narrow_size, nullptr,
                        nullptr);
  return narrow;
}

}  // namespace win
