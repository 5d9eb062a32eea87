// SPDX-License-Identifier: GPL-3.0-or-later
// The two queued streams. On POSIX each write sets O_NONBLOCK on the descriptor for that one call
// (the description may be shared with the shell, which must not find it changed), and the C
// streams become cookie streams feeding the queues; on Windows the streams are written as they are.
#include "cli/output_streams.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#endif

#include "cli/exit_status.h"

namespace output {
namespace {

class Stream {
 public:
  Stream(int fd, const char* name) : fd_(fd), name_(name) {}

  void Write(std::string_view text) {
    if (lost_ || text.empty()) return;
    TakeDownStatus();
    NoteDropped();
    queue_.append(escape_ ? EscapeControls(text) : std::string(text));
    Pump();
  }
  void SetEscape(bool escape) { escape_ = escape; }

  void WriteMember(std::string_view bytes) {
    if (lost_ || bytes.empty()) return;
    TakeDownStatus();
    Pump();
    const std::size_t room =
        member_pending_ >= kMemberOutputBound ? 0 : kMemberOutputBound - member_pending_;
    const std::size_t kept = std::min(room, bytes.size());
    if (kept > 0) {
      // After a gap the note comes first, where the bytes went missing.
      NoteDropped();
      queue_.append(bytes.substr(0, kept));
      member_pending_ += kept;
    }
    dropped_ += bytes.size() - kept;
    Pump();
  }

  void EndMember() { NoteDropped(); }

  // The status line is the terminal's last line, rewritten in place: drawn raw (it holds no text
  // from the toolchain but a member's file name, escaped by the caller), taken down before any
  // other text so that text starts on a clean line. A status that cannot be written at once is
  // not queued: the next one replaces it.
  void ShowStatus(std::string_view text) {
    if (lost_) return;
    Pump();
    if (Pending()) return;
    queue_.append("\r\x1b[K");
    queue_.append(text);
    status_shown_ = true;
    Pump();
  }
  void TakeDownStatus() {
    if (!status_shown_) return;
    status_shown_ = false;
    queue_.append("\r\x1b[K");
  }

  void Pump() {
    while (!lost_ && written_ < queue_.size()) {
      const ssize_t size = WriteSome(queue_.data() + written_, queue_.size() - written_);
      if (size > 0) {
        written_ += static_cast<std::size_t>(size);
        continue;
      }
      if (size < 0 && errno == EINTR) continue;
      if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      Lose(size < 0 ? errno : EIO);
    }
    // What is still waiting bounds the member bytes among it.
    member_pending_ = std::min(member_pending_, queue_.size() - written_);
    if (written_ == queue_.size()) {
      queue_.clear();
      written_ = 0;
    } else if (written_ >= 64 * 1024) {
      queue_.erase(0, written_);
      written_ = 0;
    }
  }

  bool Pending() const { return !lost_ && written_ < queue_.size(); }
  int fd() const { return fd_; }
  bool lost() const { return lost_; }
  std::string LossText() const {
    return std::string(name_) + " lost: " + std::strerror(lost_errno_);
  }

 private:
  void NoteDropped() {
    if (dropped_ == 0) return;
    const std::string note =
        "\n[" + std::to_string(dropped_) + " bytes of member output not shown]\n";
    dropped_ = 0;
    queue_.append(note);
  }

  void Lose(int error) {
    lost_ = true;
    lost_errno_ = error;
    queue_.clear();
    written_ = 0;
    member_pending_ = 0;
    dropped_ = 0;
  }

  ssize_t WriteSome(const char* data, std::size_t size) {
#ifndef _WIN32
    const int flags = ::fcntl(fd_, F_GETFL);
    const bool toggle = flags >= 0 && !(flags & O_NONBLOCK);
    if (toggle) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    const ssize_t result = ::write(fd_, data, size);
    const int saved = errno;
    if (toggle) ::fcntl(fd_, F_SETFL, flags);
    errno = saved;
    return result;
#else
    FILE* file = fd_ == 1 ? stdout : stderr;
    const std::size_t done = std::fwrite(data, 1, size, file);
    std::fflush(file);
    if (done == 0) errno = EIO;
    return done == 0 ? -1 : static_cast<ssize_t>(done);
#endif
  }

  int fd_;
  const char* name_;
  std::string queue_;
  std::size_t written_ = 0;
  std::size_t member_pending_ = 0;  // member bytes among those waiting (at most)
  std::size_t dropped_ = 0;
  bool lost_ = false;
  int lost_errno_ = 0;
  bool escape_ = true;
  bool status_shown_ = false;
};

Stream& Out() {
  static Stream stream(1, "standard output");
  return stream;
}

Stream& Err() {
  static Stream stream(2, "standard error");
  return stream;
}

#if !defined(_WIN32) && defined(__GLIBC__)
ssize_t CookieWrite(void* cookie, const char* data, std::size_t size) {
  static_cast<Stream*>(cookie)->Write(std::string_view(data, size));
  return static_cast<ssize_t>(size);
}

FILE* CookieStream(Stream& stream) {
  cookie_io_functions_t functions{};
  functions.write = CookieWrite;
  FILE* file = ::fopencookie(&stream, "w", functions);
  if (file) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}
#endif

}  // namespace

void Install() {
#ifndef _WIN32
  ::signal(SIGPIPE, SIG_IGN);
#if defined(__GLIBC__)
  std::fflush(stdout);
  std::fflush(stderr);
  // Everything printed with stdio (results, the command line's own lines) takes the queues, in
  // order with the log lines.
  if (FILE* out = CookieStream(Out())) stdout = out;
  if (FILE* err = CookieStream(Err())) stderr = err;
#endif
#endif
}

void SetStdoutIsDocument(bool document) { Out().SetEscape(!document); }

void ShowStatus(std::string_view text) { Err().ShowStatus(text); }

void ClearStatus() {
  Err().TakeDownStatus();
  Err().Pump();
}

std::string EscapeControls(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0xC2 && i + 1 < text.size()) {
      // U+0080 to U+009F in UTF-8: 8-bit controls (CSI, OSC) that terminals may act on.
      const unsigned char next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        out += "\\u00";
        out += kHex[next >> 4];
        out += kHex[next & 15];
        ++i;
        continue;
      }
    }
    if ((c >= 0x20 && c != 0x7F) || c == '\t' || c == '\n') {
      out += static_cast<char>(c);
    } else if (c == 0x1B) {
      out += "\\e";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

void WriteErr(std::string_view text) { Err().Write(text); }
void WriteMemberOutput(std::string_view bytes) { Err().WriteMember(bytes); }
void EndMemberOutput() { Err().EndMember(); }

void Pump() {
  Out().Pump();
  Err().Pump();
}

std::vector<int> PendingDescriptors() {
  std::vector<int> fds;
  if (Out().Pending()) fds.push_back(Out().fd());
  if (Err().Pending()) fds.push_back(Err().fd());
  return fds;
}

std::optional<std::string> LossNote() {
  std::string note;
  for (const Stream* stream : {&Out(), &Err()}) {
    if (!stream->lost()) continue;
    note += (note.empty() ? "" : "; ") + stream->LossText();
  }
  if (note.empty()) return std::nullopt;
  return note;
}

int Finish(int status, bool stdout_is_document, int signal_fd) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (Out().lost() && !Err().lost()) {
    Err().Write("vor-upgrade-cli: " + Out().LossText() + "\n");
  } else if (Err().lost() && !Out().lost() && !stdout_is_document) {
    Out().Write("vor-upgrade-cli: " + Err().LossText() + "\n");
  }
#ifndef _WIN32
  // A slow reader (a pager) gets everything; one that never reads holds the end until it goes,
  // as a blocking write would, except that a signal ends the wait at once.
  for (;;) {
    Pump();
    std::vector<pollfd> fds;
    for (int fd : PendingDescriptors()) fds.push_back({fd, POLLOUT, 0});
    if (fds.empty()) break;
    if (signal_fd >= 0) fds.push_back({signal_fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    if (signal_fd >= 0 && fds.back().revents != 0) break;
  }
#else
  (void)signal_fd;
#endif
  if ((Out().lost() || Err().lost()) && status == kExitOk) return kExitFailed;
  return status;
}

}  // namespace output
