// SPDX-License-Identifier: GPL-3.0-or-later
// SQLite behind the history file.
#include "history/store.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "history/schema.h"

namespace {

// Long enough to ride out another instance's write and a checkpoint; short enough that a file
// held locked by something else does not freeze the window for long.
constexpr int kBusyTimeoutMs = 2000;

constexpr const char* kFieldColumns[] = {
    "interface_name", "interface_ip", "a_mac", "b_mac", "version_before",
    "version_after",  "hardware",     "snr",   "per",   "pe",    "stage",
};

constexpr char kColumns[] =
    "id, started_at, ended_at, front_end, operation, interface_name, interface_ip, a_mac, b_mac, "
    "outcome, version_before, version_after, hardware, snr, per, pe, stage";
// What a table of records shows.
constexpr char kSummaryColumns[] =
    "id, started_at, front_end, operation, a_mac, b_mac, outcome, version_before, version_after";

bool IsDamage(int code) {
  code &= 0xff;
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// Creates every missing folder of `folder`; an empty text on success, else why not.
std::string MakeFolders(const std::string& folder) {
  if (folder.empty()) return {};
  std::string partial;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = folder.find('/', pos + 1);
    partial = folder.substr(0, pos);
    if (partial.empty()) continue;
    struct stat info {};
    if (stat(partial.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return "cannot create folder " + partial + ": not a folder";
      continue;
    }
#ifdef _WIN32
    // The folder inherits the user's profile permissions (local application data).
    if (mkdir(partial.c_str()) != 0 && errno != EEXIST) {
#else
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
#endif
      return "cannot create folder " + partial + ": " + std::strerror(errno);
    }
  }
  return {};
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

#ifdef _WIN32
// On Windows the history lives in the user's own local application data, which the profile's
// access rules keep to the user; what is checked is that the folder is a folder and the file a
// regular file (created here when it is missing).
std::string CheckFolder(const std::string& path) {
  const std::string folder = FolderOf(path).empty() ? "." : FolderOf(path);
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) {
    return "cannot use " + path + ": its folder " + folder + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) return "cannot use " + path + ": its folder " + folder + " is not a folder";
  return {};
}

std::string CheckFile(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return "cannot use " + path + ": " + std::strerror(errno);
    const int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      _close(fd);
      return {};
    }
    if (errno != EEXIST || stat(path.c_str(), &info) != 0) {
      return "cannot create " + path + ": " + std::strerror(errno);
    }
  }
  if (!S_ISREG(info.st_mode)) return "cannot use " + path + ": not a regular file";
  return {};
}
#else
// The history's own folder: only the user may change what is in it, so nobody else can put a link
// at the file's name between the checks below and SQLite's open.
std::string CheckFolder(const std::string& path) {
  const std::string folder = FolderOf(path).empty() ? "." : FolderOf(path);
  const std::string refused = "cannot use " + path + ": its folder " + folder;
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0) return refused + ": " + std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return refused + " is not a folder";
  if (info.st_uid != geteuid()) return refused + " is owned by another user";
  if (info.st_mode & (S_IWGRP | S_IWOTH)) return refused + " may be written by others";
  return {};
}

// The history file: a regular file of the user's, never followed through a link; created here for
// the user alone when it is missing.
std::string CheckFile(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return "cannot use " + path + ": " + std::strerror(errno);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return {};
    }
    // Another instance may have made it meanwhile: then it is checked as any other.
    if (errno != EEXIST || lstat(path.c_str(), &info) != 0) {
      return "cannot create " + path + ": " + std::strerror(errno);
    }
  }
  if (S_ISLNK(info.st_mode)) return "cannot use " + path + ": it is a symbolic link";
  if (!S_ISREG(info.st_mode)) return "cannot use " + path + ": not a regular file";
  if (info.st_uid != geteuid()) return "cannot use " + path + ": owned by another user";
  return {};
}
#endif

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// "<path>.corrupt-20261212T123604Z", with a counter when that name is taken.
std::string AsideName(const std::string& path) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  std::string name = path + ".corrupt-" + stamp;
  for (int n = 1; Exists(name); ++n) name = path + ".corrupt-" + stamp + "-" + std::to_string(n);
  return name;
}

std::string Text(sqlite3_stmt* statement, int column) {
  const auto* text = sqlite3_column_text(statement, column);
  if (!text) return {};
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// The column's text without a copy; valid until the next step.
std::string_view ColumnView(sqlite3_stmt* statement, int column) {
  const auto* text = sqlite3_column_text(statement, column);
  if (!text) return {};
  return {reinterpret_cast<const char*>(text),
          static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

// A fixed field holds the text's first N characters.
template <std::size_t N>
void CopyField(std::string_view text, std::array<char, N>& field) {
  std::copy_n(text.data(), std::min(text.size(), N), field.data());
}

void Bind(sqlite3_stmt* statement, int index, const std::string& text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

OperationEntry ReadEntry(sqlite3_stmt* row) {
  OperationEntry entry;
  entry.id = sqlite3_column_int64(row, 0);
  entry.started_at = Text(row, 1);
  entry.ended_at = Text(row, 2);
  entry.front_end = Text(row, 3);
  entry.operation = Text(row, 4);
  entry.interface_name = Text(row, 5);
  entry.interface_ip = Text(row, 6);
  entry.a_mac = Text(row, 7);
  entry.b_mac = Text(row, 8);
  entry.outcome = ParseOutcome(Text(row, 9)).value_or(Outcome::kOpen);
  entry.version_before = Text(row, 10);
  entry.version_after = Text(row, 11);
  entry.hardware = Text(row, 12);
  entry.snr = Text(row, 13);
  entry.per = Text(row, 14);
  entry.pe = Text(row, 15);
  entry.stage = Text(row, 16);
  return entry;
}

}  // namespace

// A prepared statement, reset after every use so it holds no read lock between steps.
class HistoryStore::Statement {
 public:
  explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* Use() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    return statement_;
  }

 private:
  sqlite3_stmt* statement_;
};

HistoryStore::HistoryStore(std::string path) : path_(std::move(path)) {}

HistoryStore::~HistoryStore() { Close(); }

void HistoryStore::Close() {
  statements_.clear();
  set_.clear();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool HistoryStore::Fail(const std::string& what) {
  std::string text = what + " " + path_ + ": ";
  text += db_ ? sqlite3_errmsg(db_) : "out of memory";
  const int system_error = db_ ? sqlite3_system_errno(db_) : 0;
  if (system_error != 0) text += std::string(" (") + std::strerror(system_error) + ")";
  error_ = text;
  return false;
}

bool HistoryStore::Step(sqlite3_stmt* statement, const std::string& what) {
  const int code = sqlite3_step(statement);
  const bool ok = code == SQLITE_DONE || code == SQLITE_ROW;
  if (!ok) Fail(what);
  sqlite3_reset(statement);
  return ok;
}

HistoryStore::OpenResult HistoryStore::Open(const std::string& path) {
  OpenResult result;
  if (std::string folders = MakeFolders(FolderOf(path)); !folders.empty()) {
    result.error = folders;
    return result;
  }
  for (const std::string& refusal : {CheckFolder(path), CheckFile(path)}) {
    if (!refusal.empty()) {
      result.error = refusal;
      return result;
    }
  }
  std::unique_ptr<HistoryStore> store(new HistoryStore(path));
  int code = store->Start(result.interrupted);
  if (IsDamage(code)) {
    // The journal files belong to the damaged file and go with it: left in place they would be
    // replayed into the new one. They are moved before the connection closes, as closing the
    // last connection deletes them.
    const std::string aside = AsideName(path);
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
      result.error = "cannot move the damaged " + path + " aside: " + std::strerror(errno);
      return result;
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
      const std::string companion = path + suffix;
      if (Exists(companion)) std::rename(companion.c_str(), (aside + suffix).c_str());
    }
    store->Close();
    result.moved_aside = aside;
    code = store->Start(result.interrupted);
  }
  if (code != SQLITE_OK) {
    result.error = store->error_;
    return result;
  }
  result.store = std::move(store);
  return result;
}

int HistoryStore::Start(int& interrupted) {
  if (const int code = Connect(); code != SQLITE_OK) return code;
  // The first look at the records: damage below the schema shows here.
  interrupted = MarkInterrupted();
  if (interrupted >= 0) return SQLITE_OK;
  const int code = sqlite3_extended_errcode(db_);
  return code != SQLITE_OK ? code : SQLITE_ERROR;
}

int HistoryStore::Connect() {
  const int open_code = sqlite3_open_v2(
      path_.c_str(), &db_,
      // One connection per store, used by one thread: SQLite's own mutexes only cost time.
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
      nullptr);
  if (open_code != SQLITE_OK) {
    Fail("cannot open");
    return open_code;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // Switching a new file to WAL and creating its schema take locks for which SQLite may answer
  // "busy" at once instead of calling the busy handler (it would risk a deadlock), as happens
  // when two instances open a new history together. Those steps are tried again until the busy
  // time-out has passed.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    // NORMAL in WAL mode: a crash of the utility loses nothing committed; a power loss may lose
    // the last steps but never damages the file.
    int code = sqlite3_exec(db_,
                            "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                            "PRAGMA foreign_keys=ON;",
                            nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) code = Migrate();
    const bool busy = (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED;
    if (busy && std::chrono::steady_clock::now() < until) {
      error_.clear();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (code != SQLITE_OK) {
      if (error_.empty()) Fail("cannot open");
      return code;
    }
    return Prepare();
  }
}

int HistoryStore::Migrate() {
  auto version = [this](int& value) {
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &statement, nullptr);
    if (code == SQLITE_OK) {
      code = sqlite3_step(statement);
      if (code == SQLITE_ROW) {
        value = sqlite3_column_int(statement, 0);
        code = SQLITE_OK;
      }
    }
    sqlite3_finalize(statement);
    return code;
  };
  int current = 0;
  int code = version(current);
  if (code != SQLITE_OK) {
    Fail("cannot read");
    return code;
  }
  const auto& steps = SchemaMigrations();
  if (current <= CurrentSchemaVersion()) {
    // Another program's database at the history's path: adding the history's tables to it would
    // change a file that is not ours. It goes aside as a damaged one does. The version is read
    // again in the same statement, so both come from one snapshot: another instance creating the
    // schema between two reads would otherwise make a new history look like a foreign file.
    sqlite3_stmt* statement = nullptr;
    code = sqlite3_prepare_v2(
        db_,
        "SELECT (SELECT user_version FROM pragma_user_version), count(*), "
        "count(CASE WHEN type = 'table' AND name = 'operations' THEN 1 END) "
        "FROM sqlite_master",
        -1, &statement, nullptr);
    int seen = 0, objects = 0, operations = 0;
    if (code == SQLITE_OK && (code = sqlite3_step(statement)) == SQLITE_ROW) {
      seen = sqlite3_column_int(statement, 0);
      objects = sqlite3_column_int(statement, 1);
      operations = sqlite3_column_int(statement, 2);
      code = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    if (code != SQLITE_OK) {
      Fail("cannot read");
      return code;
    }
    const bool ours = seen == 0 ? objects == 0 : operations == 1;
    if (!ours) {
      error_ = path_ + " is another program's database, not a history";
      return SQLITE_NOTADB;
    }
  }
  if (current == CurrentSchemaVersion()) return SQLITE_OK;
  // The write lock first, then the version again: another instance may have migrated meanwhile.
  code = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (code == SQLITE_OK) code = version(current);
  if (code == SQLITE_OK && current > CurrentSchemaVersion()) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    error_ = path_ + " was written by a newer version of the utility (schema " +
             std::to_string(current) + ", this one knows " +
             std::to_string(CurrentSchemaVersion()) + ")";
    return SQLITE_ERROR;
  }
  for (int step = current; code == SQLITE_OK && step < CurrentSchemaVersion(); ++step) {
    code = sqlite3_exec(db_, std::string(steps[static_cast<std::size_t>(step)]).c_str(), nullptr,
                        nullptr, nullptr);
  }
  if (code == SQLITE_OK) {
    const std::string set_version = "PRAGMA user_version=" + std::to_string(CurrentSchemaVersion());
    code = sqlite3_exec(db_, set_version.c_str(), nullptr, nullptr, nullptr);
  }
  if (code == SQLITE_OK) code = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) {
    Fail("cannot update the schema of");
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  return code;
}

int HistoryStore::Prepare() {
  auto prepare = [this](const std::string& sql, Statement*& out) {
    sqlite3_stmt* statement = nullptr;
    const int code =
        sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (code != SQLITE_OK) return code;
    statements_.push_back(std::make_unique<Statement>(statement));
    out = statements_.back().get();
    return SQLITE_OK;
  };
  const std::pair<std::string, Statement**> fixed[] = {
      {"INSERT INTO operations (started_at, front_end, operation, interface_name, interface_ip, "
       "a_mac, b_mac, outcome, writer_pid, writer_start) VALUES (?,?,?,?,?,?,?,'open',?,?)",
       &insert_},
      {"INSERT INTO log_lines (operation_id, seq, at, line) VALUES (?,?,?,?)", &add_log_},
      {"INSERT INTO member_runs (operation_id, seq, started_at, command_line) VALUES (?,?,?,?)",
       &add_member_},
      {"UPDATE member_runs SET exit_status = ?1, duration_ms = ?2, output = ?5 "
       "WHERE operation_id = ?3 AND seq = ?4",
       &end_member_},
      {"UPDATE operations SET outcome = ?, ended_at = ? WHERE id = ?", &finish_},
      {"SELECT at, line FROM log_lines WHERE operation_id = ? ORDER BY seq", &log_of_},
      {"SELECT started_at, command_line, exit_status, duration_ms, output FROM member_runs "
       "WHERE operation_id = ? ORDER BY seq",
       &members_of_},
  };
  for (const auto& [sql, out] : fixed) {
    if (const int code = prepare(sql, *out); code != SQLITE_OK) {
      Fail("cannot read");
      return code;
    }
  }
  for (const char* column : kFieldColumns) {
    Statement* statement = nullptr;
    const int code =
        prepare(std::string("UPDATE operations SET ") + column + " = ? WHERE id = ?", statement);
    if (code != SQLITE_OK) {
      Fail("cannot read");
      return code;
    }
    set_.push_back(statement);
  }
  return SQLITE_OK;
}

std::optional<std::int64_t> HistoryStore::Insert(const OperationStart& start,
                                                 const std::string& started_at,
                                                 const ProcessIdentity& writer) {
  sqlite3_stmt* s = insert_->Use();
  Bind(s, 1, started_at);
  Bind(s, 2, std::string(FrontEndName(start.front_end)));
  Bind(s, 3, start.operation);
  Bind(s, 4, start.interface_name);
  Bind(s, 5, start.interface_ip);
  Bind(s, 6, start.a_mac ? ColonForm(*start.a_mac) : std::string());
  Bind(s, 7, start.b_mac ? ColonForm(*start.b_mac) : std::string());
  sqlite3_bind_int64(s, 8, writer.pid);
  Bind(s, 9, writer.start);
  if (!Step(s, "cannot write")) return std::nullopt;
  return sqlite3_last_insert_rowid(db_);
}

bool HistoryStore::AddStep(Statement* statement, std::int64_t id, int seq, const std::string& at,
                           const std::string& text) {
  sqlite3_stmt* s = statement->Use();
  sqlite3_bind_int64(s, 1, id);
  sqlite3_bind_int(s, 2, seq);
  Bind(s, 3, at);
  Bind(s, 4, text);
  return Step(s, "cannot write");
}

bool HistoryStore::AddLogLine(std::int64_t id, int seq, const std::string& at,
                              const std::string& text) {
  return AddStep(add_log_, id, seq, at, text);
}

bool HistoryStore::AddMember(std::int64_t id, int seq, const std::string& at,
                             const std::string& command_line) {
  return AddStep(add_member_, id, seq, at, command_line);
}

bool HistoryStore::EndMember(std::int64_t id, int seq, std::int32_t status,
                             std::int64_t duration_ms, const std::string& output) {
  sqlite3_stmt* s = end_member_->Use();
  sqlite3_bind_int(s, 1, status);
  sqlite3_bind_int64(s, 2, duration_ms);
  sqlite3_bind_int64(s, 3, id);
  sqlite3_bind_int(s, 4, seq);
  Bind(s, 5, output);
  return Step(s, "cannot write");
}

bool HistoryStore::Set(std::int64_t id, RecordField field, const std::string& value) {
  sqlite3_stmt* s = set_[static_cast<std::size_t>(field)]->Use();
  Bind(s, 1, value);
  sqlite3_bind_int64(s, 2, id);
  return Step(s, "cannot write");
}

bool HistoryStore::Finish(std::int64_t id, Outcome outcome, const std::string& ended_at) {
  sqlite3_stmt* s = finish_->Use();
  Bind(s, 1, std::string(RecordOutcomeName(outcome)));
  Bind(s, 2, ended_at);
  sqlite3_bind_int64(s, 3, id);
  return Step(s, "cannot write");
}

int HistoryStore::MarkInterrupted() {
  sqlite3_stmt* open = nullptr;
  if (sqlite3_prepare_v2(db_,
                         "SELECT id, writer_pid, writer_start FROM operations "
                         "WHERE outcome = 'open'",
                         -1, &open, nullptr) != SQLITE_OK) {
    Fail("cannot read");
    return -1;
  }
  std::vector<std::int64_t> ended;
  int code;
  while ((code = sqlite3_step(open)) == SQLITE_ROW) {
    ProcessIdentity writer{sqlite3_column_int64(open, 1), Text(open, 2)};
    if (!StillRuns(writer)) ended.push_back(sqlite3_column_int64(open, 0));
  }
  sqlite3_finalize(open);
  if (code != SQLITE_DONE) {
    Fail("cannot read");
    return -1;
  }
  // Only records still open: another instance may have marked them meanwhile.
  sqlite3_stmt* mark = nullptr;
  if (sqlite3_prepare_v2(db_,
                         "UPDATE operations SET outcome = 'interrupted' "
                         "WHERE id = ? AND outcome = 'open'",
                         -1, &mark, nullptr) != SQLITE_OK) {
    Fail("cannot write");
    return -1;
  }
  int marked = 0;
  for (const std::int64_t id : ended) {
    sqlite3_reset(mark);
    sqlite3_bind_int64(mark, 1, id);
    if (sqlite3_step(mark) != SQLITE_DONE) {
      Fail("cannot write");
      sqlite3_finalize(mark);
      return -1;
    }
    marked += sqlite3_changes(db_);
  }
  sqlite3_finalize(mark);
  return marked;
}

sqlite3_stmt* HistoryStore::PrepareFind(const HistoryFilter& filter, const char* columns) {
  std::string where;
  auto add = [&where](const char* condition) {
    where += where.empty() ? " WHERE " : " AND ";
    where += condition;
  };
  if (!filter.mac.empty()) add("(a_mac = ?1 OR b_mac = ?1)");
  if (!filter.since.empty()) add("started_at >= ?2");
  if (filter.outcome) add("outcome = ?3");
  const std::string sql =
      std::string("SELECT ") + columns + " FROM operations" + where + " ORDER BY id";
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    Fail("cannot read");
    sqlite3_finalize(s);
    return nullptr;
  }
  if (!filter.mac.empty()) Bind(s, 1, filter.mac);
  if (!filter.since.empty()) Bind(s, 2, filter.since);
  if (filter.outcome) Bind(s, 3, std::string(RecordOutcomeName(*filter.outcome)));
  return s;
}

std::optional<std::vector<OperationEntry>> HistoryStore::Find(const HistoryFilter& filter,
                                                              bool details) {
  sqlite3_stmt* s = PrepareFind(filter, kColumns);
  if (!s) return std::nullopt;
  std::vector<OperationEntry> entries;
  int code;
  while ((code = sqlite3_step(s)) == SQLITE_ROW) entries.push_back(ReadEntry(s));
  sqlite3_finalize(s);
  if (code != SQLITE_DONE) {
    Fail("cannot read");
    return std::nullopt;
  }
  if (details) {
    for (OperationEntry& entry : entries) {
      if (!LoadDetails(entry)) return std::nullopt;
    }
  }
  return entries;
}

std::optional<HistorySummaries> HistoryStore::FindSummaries(const HistoryFilter& filter) {
  sqlite3_stmt* s = PrepareFind(filter, kSummaryColumns);
  if (!s) return std::nullopt;
  HistorySummaries found;
  std::map<std::string, std::uint32_t, std::less<>> known{{std::string(), 0}};
  auto intern = [&](int column) -> std::uint32_t {
    const std::string_view text = ColumnView(s, column);
    if (const auto at = known.find(text); at != known.end()) return at->second;
    const auto index = static_cast<std::uint32_t>(found.texts.size());
    found.texts.emplace_back(text);
    known.emplace(std::string(text), index);
    return index;
  };
  // The whole file is read when the dialog opens: growing the vector step by step would move
  // every row several times.
  if (filter.mac.empty() && filter.since.empty() && !filter.outcome) {
    found.rows.reserve(static_cast<std::size_t>(UpperRowCount()));
  }
  int code;
  while ((code = sqlite3_step(s)) == SQLITE_ROW) {
    HistorySummary row;
    row.id = sqlite3_column_int64(s, 0);
    CopyField(ColumnView(s, 1), row.started_at);
    row.front_end = intern(2);
    row.operation = intern(3);
    CopyField(ColumnView(s, 4), row.a_mac);
    CopyField(ColumnView(s, 5), row.b_mac);
    row.outcome = ParseOutcome(ColumnView(s, 6)).value_or(Outcome::kOpen);
    row.version_before = intern(7);
    row.version_after = intern(8);
    found.rows.push_back(row);
  }
  sqlite3_finalize(s);
  if (code != SQLITE_DONE) {
    Fail("cannot read");
    return std::nullopt;
  }
  return found;
}

std::int64_t HistoryStore::UpperRowCount() {
  // The largest id bounds the count (ids are never reused but after the last row is deleted) and
  // comes from the table's B-tree without a scan.
  sqlite3_stmt* s = nullptr;
  std::int64_t count = 0;
  if (sqlite3_prepare_v2(db_, "SELECT max(id) FROM operations", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW) {
    count = sqlite3_column_int64(s, 0);
  }
  sqlite3_finalize(s);
  return std::clamp<std::int64_t>(count, 0, 10'000'000);
}

bool HistoryStore::LoadDetails(OperationEntry& entry) {
  entry.log.clear();
  entry.members.clear();
  sqlite3_stmt* s = log_of_->Use();
  sqlite3_bind_int64(s, 1, entry.id);
  int code;
  while ((code = sqlite3_step(s)) == SQLITE_ROW) entry.log.push_back({Text(s, 0), Text(s, 1)});
  sqlite3_reset(s);
  if (code != SQLITE_DONE) return Fail("cannot read");
  s = members_of_->Use();
  sqlite3_bind_int64(s, 1, entry.id);
  while ((code = sqlite3_step(s)) == SQLITE_ROW) {
    MemberRun run{Text(s, 0), Text(s, 1), std::nullopt, std::nullopt, Text(s, 4)};
    if (sqlite3_column_type(s, 2) != SQLITE_NULL) run.exit_status = sqlite3_column_int(s, 2);
    if (sqlite3_column_type(s, 3) != SQLITE_NULL) run.duration_ms = sqlite3_column_int64(s, 3);
    entry.members.push_back(std::move(run));
  }
  sqlite3_reset(s);
  if (code != SQLITE_DONE) return Fail("cannot read");
  return true;
}

std::optional<OperationEntry> HistoryStore::Get(std::int64_t id) {
  const std::string sql = std::string("SELECT ") + kColumns + " FROM operations WHERE id = ?";
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    Fail("cannot read");
    return std::nullopt;
  }
  sqlite3_bind_int64(s, 1, id);
  const int code = sqlite3_step(s);
  std::optional<OperationEntry> entry;
  if (code == SQLITE_ROW) entry = ReadEntry(s);
  sqlite3_finalize(s);
  if (code != SQLITE_ROW && code != SQLITE_DONE) {
    Fail("cannot read");
    return std::nullopt;
  }
  if (!entry) {
    error_ = "no record " + std::to_string(id) + " in " + path_;
    return std::nullopt;
  }
  if (!LoadDetails(*entry)) return std::nullopt;
  return entry;
}
