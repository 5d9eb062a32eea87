// SPDX-License-Identifier: GPL-3.0-or-later
// Windows members through Wine: which members qualify, where Wine, the host and the prefix are,
// preparing the prefix, and one member's run with its status read back from the host's file.
#include "toolchain/linux/wine_member.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "common/desk.h"
#include "common/unique_fd.h"
#include "toolchain/files.h"
#include "toolchain/linux/child_wait.h"
#include "toolchain/linux/terminal.h"
#include "toolchain/process.h"
#include "toolchain/win/batch_line.h"

namespace wine_member {
namespace {

namespace fs = std::filesystem;

constexpr char kHostName[] = "vor-member-host.exe";
constexpr char kInstalledHost[] = "/usr/lib/vor-upgrade/vor-member-host.exe";
constexpr char kDefaultLoader[] = "/usr/lib/wine/wine64";
// How long the prefix's Wine server stays after its last program: a member then starts in a
// fraction of a second instead of the seconds a server and its services take to start.
constexpr char kServerPersistence[] = "-p60";
// The status file holds a signed 32-bit number and a line break.
constexpr std::size_t kStatusFileBound = 32;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string Head(const std::string& path, std::size_t bytes) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return {};
  std::string head(bytes, '\0');
  ssize_t size;
  while ((size = ::read(file.get(), head.data(), head.size())) < 0 && errno == EINTR) {
  }
  head.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  return head;
}

std::string Hex(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(text.size() * 2);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  return hex;
}

// The member's own status as the host wrote it: "-105\n". Anything else is no status.
std::optional<std::int32_t> ParseStatus(const std::string& text) {
  std::string_view digits = text;
  if (!digits.ends_with('\n')) return std::nullopt;
  digits.remove_suffix(1);
  const bool negative = digits.starts_with('-');
  if (negative) digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// What every Wine program of ours runs with: the prefix, no debug output on the member's console,
// and no offer to download Mono or Gecko. Overrides the user set come after ours.
std::vector<std::string> WineEnvironment(const std::string& prefix) {
  std::string overrides = "WINEDLLOVERRIDES=mscoree,mshtml=";
  if (const std::string own = Environment("WINEDLLOVERRIDES"); !own.empty()) overrides += ";" + own;
  return {"WINEPREFIX=" + prefix, "WINEDEBUG=-all", overrides};
}

// This environment with `settings` in place and `removed` taken out.
std::vector<std::string> WithSettings(const std::vector<std::string>& settings,
                                      const std::vector<std::string>& removed) {
  std::vector<std::string> result;
  for (const std::string& entry : posix_process::CurrentEnvironment()) {
    const std::string_view text(entry);
    const std::string_view name = text.substr(0, text.find('='));
    bool drop = false;
    for (const std::string& setting : settings) {
      drop = drop || setting.substr(0, setting.find('=')) == name;
    }
    for (const std::string& gone : removed) drop = drop || gone == name;
    if (!drop) result.emplace_back(text);
  }
  result.insert(result.end(), settings.begin(), settings.end());
  return result;
}

// Starts a Wine tool in a session of its own with its output dropped; nullopt when it cannot start.
std::optional<pid_t> StartTool(const std::string& program, const std::vector<std::string>& words,
                               const std::vector<std::string>& environment) {
  posix_process::SpawnOptions options;
  options.terminal = "/dev/null";
  options.environment = environment;
  return posix_process::Spawn(program, words, options);
}

// Runs a short Wine tool (the server's start or end) to its end.
void RunShortTool(const std::string& program, const std::vector<std::string>& words,
                  const std::vector<std::string>& environment) {
  std::optional<pid_t> pid = StartTool(program, words, environment);
  if (!pid) return;
  int status = 0;
  while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// The Wine server of the loader's installation: beside it, else on PATH.
std::string ServerFor(const std::string& loader) {
  const fs::path beside = fs::path(loader).parent_path() / "wineserver";
  if (IsExecutableFile(beside.string())) return beside.string();
  for (const char* folder : {"/usr/bin", "/usr/lib/wine"}) {
    const std::string candidate = std::string(folder) + "/wineserver";
    if (IsExecutableFile(candidate)) return candidate;
  }
  return "wineserver";
}

std::string FindOnPath(const std::string& name) {
  const std::string path = Environment("PATH");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string folder = path.substr(start, end - start);
    if (!folder.empty() && IsExecutableFile(folder + "/" + name)) return folder + "/" + name;
    start = end + 1;
  }
  return {};
}

std::string SecondsText(std::chrono::steady_clock::duration took) {
  const double seconds = std::chrono::duration<double>(took).count();
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

// A private folder for one run's status file, removed with what it holds.
class StatusFolder final {
 public:
  StatusFolder() {
    std::string base = Environment("TMPDIR");
    if (base.empty() || base[0] != '/') base = "/tmp";
    std::string pattern = base + "/vor-wine-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
  }
  ~StatusFolder() {
    if (folder_.empty()) return;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  StatusFolder(const StatusFolder&) = delete;
  StatusFolder& operator=(const StatusFolder&) = delete;

  bool valid() const { return !folder_.empty(); }
  std::string file() const { return folder_ + "/status"; }

 private:
  std::string folder_;
};

}  // namespace

bool IsWindowsMember(const std::string& path) {
  const std::string head = Head(path, 512);
  if (head.starts_with("MZ")) return true;
  if (!win::IsBatchFile(path) || !IsRegularFile(path)) return false;
  return !head.starts_with("#!") && head.find('\0') == std::string::npos &&
         !head.starts_with("\x7f" "ELF");
}

std::string WindowsPath(const std::string& path) {
  std::string windows = path.starts_with('/') ? "Z:" + path : path;
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}

std::optional<std::string> FindWineLoader() {
  if (const char* chosen = std::getenv("VOR_WINE64")) {
    if (IsExecutableFile(chosen)) return std::string(chosen);
    return std::nullopt;
  }
  if (std::string found = FindOnPath("wine64"); !found.empty()) return found;
  if (IsExecutableFile(kDefaultLoader)) return std::string(kDefaultLoader);
  return std::nullopt;
}

std::optional<std::string> FindHost() {
  if (const char* chosen = std::getenv("VOR_MEMBER_HOST")) {
    if (IsRegularFile(chosen)) return std::string(chosen);
    return std::nullopt;
  }
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    for (const fs::path& candidate :
         {self.parent_path() / kHostName,
          self.parent_path().parent_path() / "lib" / "vor-upgrade" / kHostName}) {
      if (IsRegularFile(candidate.string())) return candidate.string();
    }
  }
  if (IsRegularFile(kInstalledHost)) return std::string(kInstalledHost);
#ifdef VOR_BUILD_MEMBER_HOST
  if (IsRegularFile(VOR_BUILD_MEMBER_HOST)) return std::string(VOR_BUILD_MEMBER_HOST);
#endif
  return std::nullopt;
}

std::string PrefixPath() {
  if (std::string chosen = Environment("VOR_WINEPREFIX"); !chosen.empty()) return chosen;
  std::string data = Environment("XDG_DATA_HOME");
  if (data.empty() || data[0] != '/') data = Environment("HOME") + "/.local/share";
  return data + "/vor-upgrade/wine";
}

std::optional<std::string> PrepareWine(Desk& desk, const std::string& loader) {
  const std::string prefix = PrefixPath();
  const std::string server = ServerFor(loader);
  const std::vector<std::string> environment = WithSettings(WineEnvironment(prefix), {});
  if (!IsRegularFile(prefix + "/system.reg")) {
    const std::string parent = fs::path(prefix).parent_path().string();
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) return "Err: Cannot create " + parent + ": " + error.message();
    // Two programs may start at once: one creates the prefix, the other waits for it.
    UniqueFd lock(::open((prefix + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.get() >= 0) {
      while (::flock(lock.get(), LOCK_EX) != 0 && errno == EINTR) {
      }
    }
    if (!IsRegularFile(prefix + "/system.reg")) {
      desk.ToolchainNotice("Preparing Wine for the Windows toolchain...");
      const auto start = std::chrono::steady_clock::now();
      // Headless: without a display Wine opens no window while it sets the prefix up.
      const std::vector<std::string> boot_environment =
          WithSettings(WineEnvironment(prefix), {"DISPLAY", "WAYLAND_DISPLAY"});
      std::optional<pid_t> boot = StartTool(loader, {"wineboot", "-i"}, boot_environment);
      if (!boot) return "Err: Wine could not be started (" + loader + ").";
      posix_process::WaitForChild(desk, *boot);
      // The server writes the new prefix's registry when it ends.
      if (std::optional<pid_t> wait = StartTool(server, {"-w"}, boot_environment)) {
        posix_process::WaitForChild(desk, *wait);
      }
      if (!IsRegularFile(prefix + "/system.reg")) {
        return "Err: Wine could not set up its folder " + prefix + ".";
      }
      const auto took = std::chrono::steady_clock::now() - start;
      desk.ToolchainNotice("Wine is ready (" + SecondsText(took) + ").");
    }
  }
  // Starts the prefix's server to stay a while after its last program, unless one runs already.
  RunShortTool(server, {kServerPersistence}, environment);
  return std::nullopt;
}

void EndWineServer(const std::string& loader) {
  RunShortTool(ServerFor(loader), {"-k"}, WithSettings({"WINEPREFIX=" + PrefixPath()}, {}));
}

std::optional<MemberExit> Run(Desk& desk, const MemberCommand& command) {
  const MemberCommand windows{WindowsPath(command.path), command.args};
  if (std::optional<std::string> unsafe = win::UnsafeCommandLine(windows.path, windows.args)) {
    desk.ShowError(*unsafe, "Error");
    return std::nullopt;
  }
  std::optional<std::string> loader = FindWineLoader();
  if (!loader) {
    const std::string text = "Err: " + command.path +
                             " is a Windows program; running it needs Wine, which is not "
                             "installed (Debian package wine64).";
    desk.ToolchainNotice(text);
    desk.ShowError(text, "Error");
    return std::nullopt;
  }
  std::optional<std::string> host = FindHost();
  if (!host) {
    const std::string text = "Err: " + command.path + " is a Windows program; running it needs " +
                             kHostName + ", which was not found beside the program nor in " +
                             "/usr/lib/vor-upgrade.";
    desk.ToolchainNotice(text);
    desk.ShowError(text, "Error");
    return std::nullopt;
  }
  if (std::optional<std::string> failed = PrepareWine(desk, *loader)) {
    desk.ToolchainNotice(*failed);
    desk.ShowError(*failed, "Error");
    return std::nullopt;
  }
  StatusFolder folder;
  const std::string directory = files::CurrentDirectory();
  if (!folder.valid() || directory.empty()) {
    const std::string text = "Err: " + command.path + " was not run: " +
                             (folder.valid() ? "the current folder is unknown (" +
                                                   files::LastFailure() + ")."
                                             : std::string("no temporary folder for its status."));
    desk.ToolchainNotice(text);
    desk.ShowError(text, "Error");
    return std::nullopt;
  }
  const std::string prefix = PrefixPath();
  const std::string server = ServerFor(*loader);
  const std::string status_file = folder.file();

  posix_process::TerminalProgram run;
  run.program = *loader;
  run.words = {*host,
               "--status", Hex(WindowsPath(status_file)),
               "--dir", Hex(WindowsPath(directory)),
               "--line", Hex(windows.CommandLine())};
  run.command_line = windows.CommandLine();
  // Wine's console edits and echoes lines itself, as the Windows console does, but puts the
  // terminal in raw mode only once a program first reads: keys typed before that would be turned
  // into line feeds and echoed twice.
  run.raw_terminal = true;
  run.environment = WineEnvironment(prefix);
  // Wine that outlasts the kill of the member's session has its prefix's server ended, and every
  // Windows program of the prefix with it.
  run.after_kill = [server, prefix] {
    RunShortTool(server, {"-k"}, WithSettings({"WINEPREFIX=" + prefix}, {}));
  };
  run.status = [status_file](std::optional<std::int32_t> own,
                             bool stopped) -> std::optional<std::int32_t> {
    // Wine's own status keeps only 8 bits of the member's; the host's file has all 32.
    if (std::optional<std::string> text = files::ReadRegularFile(status_file, kStatusFileBound)) {
      if (std::optional<std::int32_t> status = ParseStatus(*text)) return status;
    }
    if (stopped && own && *own < 0) return own;
    return std::nullopt;
  };
  return posix_process::RunProgramOnTerminal(desk, run);
}

}  // namespace wine_member
