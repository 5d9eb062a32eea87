// SPDX-License-Identifier: GPL-3.0-or-later
// The demo's simulated toolchain, laid out with plain file operations (no shell, no script).
#include "demo/demo_kernel.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Each name becomes a relative link to vor_sim in the Kernel folder.
constexpr const char* kMembers[] = {"read.exe",       "version.bat",       "get_device_type.bat",
                                    "get_devinf.bat", "query_address.bat", "get_stations.bat",
                                    "per_test.bat",   "program_flash.bat"};
// Names the bench copied in as sim_bench.txt: benches/demo.txt of the sources.
constexpr char kDemoBench[] = "demo";

// fs::status follows links; a missing path or any status error counts as not executable, and only
// the owner's execute bit is checked.
bool IsExecutableFile(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return !error && fs::is_regular_file(status) &&
         (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// For example "cannot create DEST/Kernel: " followed by the system's message.
std::string Failed(const std::string& what, const fs::path& path, const std::error_code& error) {
  return "cannot " + what + " " + path.string() + ": " + error.message();
}

// Copies `from` to `to` through a temporary name beside it, so a reader never sees half a file.
[[maybe_unused]] std::optional<std::string> InstallFile(const fs::path& from, const fs::path& to,
                                                        fs::perms mode) {
  std::error_code error;
  // The temporary sits in the target's folder, so the rename replaces the target in one step.
  const fs::path temporary = to.string() + ".new";
  // Overwriting lets a leftover ".new" from an earlier failed run be reused.
  fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, error);
  if (error) return Failed("copy " + from.string() + " to", temporary, error);
  // Replace sets exactly `mode`, whatever the copy carried over.
  fs::permissions(temporary, mode, fs::perm_options::replace, error);
  if (!error) fs::rename(temporary, to, error);
  if (error) {
    std::error_code ignored;
    // The cleanup's own error is dropped so the failure reported is the one that stopped the
    // install.
    fs::remove(temporary, ignored);
    return Failed("install", to, error);
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> DemoSourceCandidates(const std::string& program_path) {
  // An empty path gives no candidates, which FindDemoSources reports as an unknown program path.
  if (program_path.empty()) return {};
  const fs::path folder = fs::path(program_path).parent_path();
  // For /usr/bin/vor this gives /usr/lib/vor-upgrade; for BUILD/src/app/vor it gives BUILD/sim.
  return {(folder / ".." / "lib" / "vor-upgrade").lexically_normal().string(),
          (folder / ".." / ".." / "sim").lexically_normal().string()};
}

std::optional<DemoSources> FindDemoSources(const std::vector<std::string>& candidates,
                                           std::string& error) {
  // The first candidate with an executable vor_sim wins, so the installed folder is preferred.
  for (const std::string& folder : candidates) {
    DemoSources sources{folder};
    if (IsExecutableFile(sources.Simulator())) return sources;
  }
  error = "the simulator vor_sim is not installed (looked in";
  for (const std::string& folder : candidates) error += " " + folder;
  // Every folder tried is named in the error.
  error += candidates.empty() ? " no folder: the program's own path is unknown)" : ")";
  return std::nullopt;
}

std::string DemoFolder(const EnvironmentLookup& env) {
  const std::optional<std::string> data = env("XDG_DATA_HOME");
  fs::path base;
  // An unset, empty or relative XDG_DATA_HOME falls back to HOME, which must itself be absolute.
  if (data && fs::path(*data).is_absolute()) {
    base = *data;
  } else {
    const std::optional<std::string> home = env("HOME");
    if (!home || !fs::path(*home).is_absolute()) return {};
    base = fs::path(*home) / ".local" / "share";
  }
  return (base / "vor-upgrade" / "demo").string();
}

std::optional<std::string> LayOutDemo(const DemoSources& sources, const std::string& dest) {
#ifdef _WIN32
  (void)sources;
  (void)dest;
  // Nothing is created on Windows.
  return std::string("the demo's simulated toolchain runs on Linux only");
#else
  std::error_code error;
  const fs::path kernel = fs::path(dest) / "Kernel";
  const fs::path tool = fs::path(dest) / "Tool";
  for (const fs::path& folder : {kernel, tool}) {
    // An existing folder is not an error, so a second run reuses the layout.
    fs::create_directories(folder, error);
    if (error) return Failed("create", folder, error);
  }
  // rwxr-xr-x for the simulator; rw-r--r-- for the bench and the parameter file.
  const fs::perms executable = fs::perms::owner_all | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec;
  const fs::perms readable = fs::perms::owner_read | fs::perms::owner_write |
                             fs::perms::group_read | fs::perms::others_read;
  // Copied, not linked, so the folder keeps working whatever happens to the package.
  if (auto problem = InstallFile(sources.Simulator(), kernel / "vor_sim", executable)) {
    return problem;
  }
  for (const char* member : kMembers) {
    const fs::path link = kernel / member;
    const fs::path temporary = link.string() + ".new";
    // A stale ".new" from an earlier run would make create_symlink fail.
    fs::remove(temporary, error);
    // A relative target resolves inside Kernel, so the folder still works if moved as a whole.
    fs::create_symlink("vor_sim", temporary, error);
    // The rename replaces an existing link in one step.
    if (!error) fs::rename(temporary, link, error);
    if (error) return Failed("link", link, error);
  }
  // The bench stays as the user left it: its hand edits are the point of keeping the folder.
  const fs::path bench = kernel / "sim_bench.txt";
  // symlink_status makes even a dangling link at the bench count as present, so it is kept.
  if (!fs::exists(fs::symlink_status(bench, error))) {
    if (auto problem = InstallFile(sources.Bench(kDemoBench), bench, readable)) return problem;
  }
  // The parameter file is copied anew on every run.
  return InstallFile(sources.ParameterFile(), tool / "prm_VOR512.inf", readable);
#endif
}

DemoHome PrepareDemo(const std::string& program_path, const EnvironmentLookup& env) {
  DemoHome home;
  // The steps stop at the first failure; `folder` is set only when every step has succeeded.
  const std::string folder = DemoFolder(env);
  if (folder.empty()) {
    home.error = "no folder for the demo: set XDG_DATA_HOME or HOME to an absolute path";
    return home;
  }
  std::optional<DemoSources> sources =
      FindDemoSources(DemoSourceCandidates(program_path), home.error);
  if (!sources) return home;
  if (std::optional<std::string> problem = LayOutDemo(*sources, folder)) {
    home.error = "cannot lay out the demo: " + *problem;
    return home;
  }
  home.folder = folder;
  return home;
}

std::string RunningProgramPath() {
#ifdef __linux__
  std::error_code error;
  // /proc/self/exe names the running executable's file on Linux; other systems get an empty path.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) return self.string();
#endif
  return {};
}
