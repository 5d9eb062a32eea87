// SPDX-License-Identifier: GPL-3.0-or-later
// What the command line shows of a running member besides its output: the one status line on a
// terminal, and member output made fit for a file (progress written with carriage returns).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

// The member's file name: the first word of its command line, quotes taken off, folders dropped.
std::string MemberName(const std::string& command_line);

// "vor-upgrade-cli upgrade: program_flash.bat running, 1:05", cut to fit `columns` - 1 characters
// so that it never wraps (a wrapped line cannot be rewritten in place). Control characters of
// the name are shown as '?'.
std::string StatusLineText(const std::string& operation, const std::string& command_line,
                           std::chrono::seconds elapsed, std::size_t columns);

// Progress that a terminal draws over itself with carriage returns would be one huge line in a
// file: a carriage return that does not start a CR LF pair ends a line here instead.
class CarriageReturnLines {
 public:
  std::string Feed(std::string_view bytes);
  // The member ended: a carriage return it left last ends its line.
  std::string Finish();

 private:
  bool pending_cr_ = false;
};
