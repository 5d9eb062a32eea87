// SPDX-License-Identifier: GPL-3.0-or-later
// The Kernel folder protocol and the text-mode reader of result files.
#include "toolchain/kernel_folder.h"

#include <utility>

#include "common/text_scan.h"
#include "toolchain/files.h"
#include "toolchain/run_tool.h"

std::string KernelPath(const std::string& home) { return home + files::kSeparator + "Kernel"; }

bool HoldsKernel(const std::string& dir) { return !dir.empty() && IsFolder(KernelPath(dir)); }

HomeEntry EnterHomeFolder(const std::string& dir) {
  HomeEntry entry;
  // UTF-8 through the wide calls on Windows: the narrow ones would go through the ANSI code page.
  if (!files::ChangeDirectory(dir)) {
    entry.problem = HomeEntry::Problem::kCannotEnter;
    entry.reason = files::LastFailure();
    return entry;
  }
  entry.path = files::CurrentDirectory();
  if (entry.path.empty()) {
    entry.problem = HomeEntry::Problem::kNoPath;
    entry.reason = files::LastFailure();
    return entry;
  }
  entry.holds_kernel = HoldsKernel(entry.path);
  return entry;
}

KernelFolder::KernelFolder(std::string home, std::vector<std::string> results, const Log& log)
    : home_(std::move(home)), path_(KernelPath(home_)) {
  for (std::string& name : results) {
    const std::string file = path_ + files::kSeparator + name;
    // The entry itself, not what a link points to: a link is removed itself, so the member's
    // write can never follow an old link out of the folder.
    const files::Entry entry = files::LookAtEntry(file);
    if (entry == files::Entry::kNone) continue;
    if (entry == files::Entry::kDirectory) {
      log("Err: " + file + " is a directory where a result file belongs; remove it.");
    } else if (std::optional<std::string> reason = files::RemoveEntry(file)) {
      log("Err: Can't delete the old " + file + ": " + *reason + ".");
    } else {
      continue;
    }
    // Whatever is still there was not written by this run.
    stale_.insert(std::move(name));
  }
}

KernelFolder::~KernelFolder() { Leave(); }

bool KernelFolder::Enter() {
  if (!files::ChangeDirectory(path_)) return false;
  inside_ = true;
  return true;
}

MemberOutcome KernelFolder::Run(Desk& desk, const std::string& member, const std::string& args) {
  return RunTool(desk, member, args);
}

// Back to the parent of the folder as it was entered, by its name: a physical ".." would lead to
// the parent of the link's target when Kernel is a symbolic link. Nothing else can have moved the
// directory meanwhile, as no second operation starts while one runs.
void KernelFolder::Leave() {
  if (!inside_) return;
  inside_ = false;
  files::ChangeDirectory(home_);
}

std::optional<std::string> KernelFolder::Read(const std::string& name) const {
  if (stale_.count(name) != 0) return std::nullopt;
  return ReadTextFile(std::string("Kernel") + files::kSeparator + name, kResultFileBound);
}

std::optional<std::string> KernelFolder::ReadFirstLine(const std::string& name,
                                                       std::size_t max_chars) const {
  std::optional<std::string> content = Read(name);
  if (!content) return std::nullopt;
  return TextScanner(*content).ReadLine(max_chars);
}

std::optional<std::string> ReadTextFile(const std::string& path, std::size_t max_bytes) {
  std::optional<std::string> raw = files::ReadRegularFile(path, max_bytes);
  if (!raw) return std::nullopt;

  // Text mode: carriage returns vanish wherever they stand, Ctrl-Z ends the text.
  std::string text;
  text.reserve(raw->size());
  for (char c : *raw) {
    if (c == '\x1A') break;
    if (c != '\r') text.push_back(c);
  }
  return text;
}
