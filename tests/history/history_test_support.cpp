// SPDX-License-Identifier: GPL-3.0-or-later
// Temporary folders, the helper process and direct SQLite access for the history tests.
#include "history_test_support.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// Passed to posix_spawn so the helper inherits this process's environment, including any XDG
// variables.
extern char** environ;

// mkdtemp replaces the trailing XXXXXX in place with a unique suffix and creates the folder with
// owner-only permissions, which is why the mode is widened to 0755 afterwards.
TempFolder::TempFolder() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/history-XXXXXX";
  if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
  // Reachable by the helper when it runs as another user.
  chmod(path_.c_str(), 0755);
}

// Adds owner read, write and search back before removal, since tests make subfolders 0555 and
// remove_all could not delete entries inside them otherwise; errors go to the error_code so
// nothing throws from the destructor.
TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

// With as_nobody the helper runs under setpriv, switching real and effective uid and gid to 65534
// and dropping supplementary groups. The child's standard output becomes the pipe's write end, and
// both original pipe descriptors are closed in the child so only its stdout keeps the pipe open.
Helper StartHelper(const std::vector<std::string>& args, bool as_nobody) {
  std::vector<std::string> words;
  if (as_nobody) {
    words = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  words.push_back(HISTORY_HELPER);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The char pointers point into words, which must outlive the spawn call.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int pipe_fds[2];
  Helper helper;
  // Without a pipe the returned helper keeps pid -1, which callers check with ASSERT_GT.
  if (pipe(pipe_fds) != 0) return helper;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  if (posix_spawn(&helper.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    helper.pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end so that reads see end of file once the helper exits.
  close(pipe_fds[1]);
  helper.out = pipe_fds[0];
  return helper;
}

// Reads byte by byte so nothing past the newline is consumed and later reads still see it; on end
// of file or a read error it returns what it has, which is empty at the end.
std::string ReadLine(const Helper& helper) {
  std::string line;
  char c;
  while (read(helper.out, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// Drains the pipe before waitpid so a helper blocked on a full pipe can still finish; returns the
// exit code, or -1 after death by signal, such as SIGKILL, or a failed wait.
int FinishHelper(Helper& helper, std::string* rest) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(helper.out, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(helper.out);
  helper.out = -1;
  if (rest) *rest = text;
  int status = 0;
  if (waitpid(helper.pid, &status, 0) != helper.pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteWholeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

// ASSERT_EQ only returns from this function on failure, not from the calling test.
void ExecSql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(code, SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
}

// Returns -1 when the file cannot be opened read-only; otherwise the callback runs for the single
// row and stores user_version through the out pointer.
int UserVersion(const std::string& path) {
  sqlite3* db = nullptr;
  int version = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, "PRAGMA user_version",
        [](void* out, int, char** values, char**) {
          *static_cast<int*>(out) = std::atoi(values[0]);
          return 0;
        },
        &version, nullptr);
  }
  sqlite3_close(db);
  return version;
}
