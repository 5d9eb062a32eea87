// SPDX-License-Identifier: GPL-3.0-or-later
// The child runner of the command-line tests.
#include "cli_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "support/process_table.h"

extern char** environ;

std::vector<std::string> ProgramRun::ErrLines() const {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& args,
                      const RunControl& control) {
  ProgramRun run;
  int out[2], err[2];
  // On failure the run is returned with its default status of -1 and empty output.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int terminal = -1;
  if (!control.prompt.empty()) {
    // A pseudo-terminal whose slave side, opened as the child's standard input below, lets the
    // program see a terminal; the parent keeps the master to type the answer.
    terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return run;
    posix_spawn_file_actions_addopen(&actions, 0, ptsname(terminal), O_RDWR | O_NOCTTY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<std::string> words{path};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close its write ends, or read would never report end of file and the loop
  // below would not end after the child exits.
  close(out[1]);
  close(err[1]);
  if (failed != 0) {
    close(out[0]);
    close(err[0]);
    return run;
  }
  std::vector<pollfd> fds{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  bool signalled = false;
  bool typed = false;
  const auto deadline = start + std::chrono::seconds(control.timeout_seconds);
  // The loop ends when both streams reach end of file, not when the child exits, so all of the
  // output is collected.
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    // Checked on each round against the standard error gathered so far; signalled keeps the signal
    // to a single send.
    if (!signalled && control.signal_when && control.signal_when(run.err)) {
      kill(pid, control.signal);
      signalled = true;
    }
    if (!typed && terminal >= 0 && run.err.find(control.prompt) != std::string::npos) {
      // typed only turns true when write succeeds, so a failed write is tried again on the next
      // round.
      typed = write(terminal, control.answer.data(), control.answer.size()) >= 0;
    }
    // The deadline counts from the spawn; after the kill the loop stops reading, and waitpid below
    // reaps the child, whose status is then 128 + 9 = 137.
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      run.err += "\n[test runner: timed out, killed]\n";
      break;
    }
    // The 100 ms timeout makes the signal, prompt and deadline checks run even while the child
    // prints nothing; a poll error such as EINTR just starts another round.
    if (poll(fds.data(), fds.size(), 100) < 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      // Zero (end of file) or an error closes that stream; setting its fd to -1 makes poll ignore
      // it from then on.
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        continue;
      }
      (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
    }
  }
  for (pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  if (terminal >= 0) close(terminal);
  int status = 0;
  // Retried on EINTR so an interrupted wait does not leave status unset.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A child ended by SIGINT (2) gives 128 + 2 = 130.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

ProgramRun RunCli(const std::vector<std::string>& args, const RunControl& control) {
  return RunProgram(VOR_CLI_PATH, args, control);
}

std::vector<int> LiveProcessesOf(const std::string& executable) {
  std::vector<int> found;
  for (const ProcessEntry& process : ProcessTable()) {
    // A zombie has ended but is still listed, so its state 'Z' excludes it.
    if (process.state != 'Z' && ProcessExecutable(process.pid) == executable) {
      found.push_back(static_cast<int>(process.pid));
    }
  }
  return found;
}
