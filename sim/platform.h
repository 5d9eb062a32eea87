// SPDX-License-Identifier: GPL-3.0-or-later
// What the simulator does differently on Linux and on Windows: how it learns which member it
// plays, files (UTF-8 names, the appended journal line, the bench's lock and atomic replacement),
// its console (one key without Enter, unbuffered output) and waiting for ever.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// How the program was started.
struct Invocation {
  std::string member;      // the member it plays, when `IsMemberName` says it is one
  std::string kernel_dir;  // the folder of the member's file, where its result files go
  std::vector<std::string> words;  // the member's argument words
};

// Linux: the member is the base name of args[0] (a link named after it), the folder is the rest of
// args[0] ("." for a bare name). Windows: the program's own file name and folder, so a copy named
// read.exe plays read.exe; a batch member starts vor_sim.exe with "--as NAME" first, and those two
// words are not the member's.
Invocation Invoked(const std::vector<std::string>& args);

// The file system path of a UTF-8 file name (Windows' narrow file functions would read it in the
// ANSI code page).
std::filesystem::path FilePath(const std::string& utf8);
// The current directory, in UTF-8.
std::string CurrentFolder();

// Reads the whole file at `path`; false (with errno set) when it cannot be read. On Windows the
// file stays open to being replaced meanwhile, so a member reading the bench never makes another
// member's firmware change fail.
bool ReadWholeFile(const std::string& path, std::string& text);

// Appends `line` to the file at `path` in one write, so lines of concurrent runs never interleave.
bool AppendLine(const std::string& path, std::string_view line);

// Writes all of `text` to standard output unbuffered; false with the reason when it fails (its
// terminal was closed).
bool WriteOut(std::string_view text, std::string& error);

// Holds an exclusive lock on the file at `path` (created when missing) for its lifetime.
class FileLock final {
 public:
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return held_; }
  const std::string& error() const { return error_; }

 private:
  bool held_ = false;
  std::string error_;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// Writes `text` to a new file beside `path` in folder `dir`, flushes it to the disk and renames it
// over `path`, so a killed run never leaves half a file. On Windows a program that holds `path`
// open without sharing its deletion blocks the rename: it is tried again for up to 10 seconds.
bool ReplaceAtomically(const std::string& dir, const std::string& path, std::string_view text,
                       std::string& error);

// As a script's "pause" after the prompt: one key. On a terminal or console the key is taken alone
// and not echoed (Enter is not needed); from a pipe one byte is read. End of input goes on as well.
void ReadOneKey();

// Says that the target does not answer and never returns. With `ignore_stop` the stop requests a
// program may refuse (SIGHUP and SIGTERM; on Windows Ctrl+Break and the console's close) are taken,
// each one reported on standard output; otherwise the first one ends the program as usual.
[[noreturn]] void WaitForever(const std::string& member, bool ignore_stop);
