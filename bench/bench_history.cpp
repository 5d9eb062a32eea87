// SPDX-License-Identifier: GPL-3.0-or-later
// Measures what the operation history costs: the time recording adds to one operation, and how
// fast a history of many records opens in the History dialog, answers a MAC filter and gives the
// view per bridge.
//
//   bench_history [folder=a new temporary folder] [records=100000] [operations=300]
//
// The files are made inside `folder` (choose one on the disk the history will live on) and
// removed afterwards. Prints Markdown tables.
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "history/history.h"
#include "history/ui/history_dialog.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes its values by copy, so sorting leaves the caller's vector as it was, and expects at least
// one value. It picks the value at the rounded rank q·(n−1). For example, with 300 samples and q =
// 0.95 the rank is 284.05 + 0.5, so index 284 is taken. With q = 1.0 the largest value is taken.
double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

// CPU time of the whole process, all threads, in milliseconds; unlike wall time it leaves out time
// spent waiting for a core.
double CpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Wall time of `body`; its CPU time goes to `cpu` when given. On a shared machine the CPU time
// is the steadier figure: the wall time also holds waits for a core.
double TimeMs(const std::function<void()>& body, std::vector<double>* cpu = nullptr) {
  // The CPU reading is taken before the wall clock starts and after it stops, so the CPU interval
  // encloses the wall interval.
  const double cpu_start = CpuMs();
  const auto start = Clock::now();
  body();
  const double wall = Ms(Clock::now() - start);
  if (cpu) cpu->push_back(CpuMs() - cpu_start);
  return wall;
}

MacAddress Mac(int n) {
  // The low 24 bits of n go into the last three bytes after a fixed prefix. For example, n = 1234
  // (0x04D2) gives the bytes 0x00, 0x04, 0xD2.
  return MacAddress{{0x00, 0x01, 0x40, static_cast<std::uint8_t>(n >> 16),
                     static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)}};
}

// One operation as a Download records it: start, 14 log lines, 6 member runs, versions,
// hardware, the box, the end.
void RecordOneDownload(History& history, int n) {
  // n % 2000 cycles through at most 2000 distinct target MACs, so later operations repeat earlier
  // targets.
  OperationRecord record = history.Begin(
      {FrontEnd::kWindow, "Download", "eth0", "198.51.100.2", Mac(n % 2000), std::nullopt});
  record.SetVersionBefore("2.6.0 Nov 02 2005 10:00:00");
  for (int member = 0; member < 6; ++member) {
    record.MemberStarted(
        "/home/tech/Kernel/program_flash.bat  198.51.100.2 00-01-40-00-07-D0 "
        "Coax_4-20_1.0 ../Tool/prm_VOR512.inf 00-01-40-00-07-D0 NO_PRM_INF");
    record.AddLogLine("Connect to target 00-01-40-00-07-D0:");
    record.MemberEnded(0);
    record.AddLogLine("Ok.");
  }
  record.AddLogLine("[Success] Upgrade complete. Current Version is 2.7.3 Dec 21 2006 00:25:10");
  record.SetHardware("Coax_4-20_1.0");
  record.SetVersionAfter("2.7.3 Dec 21 2006 00:25:10");
  record.Finish(Outcome::kSucceeded);
}

void Exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  // Any failure prints SQLite's message, or "?" when there is none, and ends the whole process;
  // the callers do no cleanup of their own.
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", message ? message : "?");
    std::exit(1);
  }
}

// `records` finished records over 2000 A targets, every third a Diagnose with a B target, each
// with 4 log lines and 2 member runs, written in one transaction straight through SQLite.
void Fill(const std::string& path, int records) {
  {
    // The History opens the file first so that it is created with its schema. The inner scope
    // destroys it before SQLite opens the same file directly.
    History history(HistoryOptions{true, path});
    if (!history.Open()) {
      std::fprintf(stderr, "%s\n", history.error().c_str());
      std::exit(1);
    }
  }
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // All rows go into one transaction, so the fill pays for a single commit instead of one per row.
  Exec(db, "BEGIN");
  sqlite3_stmt* op = nullptr;
  sqlite3_stmt* line = nullptr;
  sqlite3_stmt* member = nullptr;
  // Each statement is prepared once and then reset and rebound for every row; the bind indexes
  // count the ? placeholders only, skipping the literal interface name and address.
  sqlite3_prepare_v2(db,
                     "INSERT INTO operations (id, started_at, ended_at, front_end, operation, "
                     "interface_name, interface_ip, a_mac, b_mac, outcome, version_before, "
                     "version_after, snr, per, pe) VALUES (?,?,?,?,?,'eth0','198.51.100.2',?,?,?,"
                     "?,?,?,?,?)",
                     -1, &op, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO log_lines VALUES (?,?,?,?)", -1, &line, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO member_runs (operation_id, seq, started_at, command_line, exit_status, "
                         "duration_ms, output) VALUES (?,?,?,?,0,1500,'Ok.\n')", -1, &member, nullptr);
  // Indexed by i % 5: three of every five records succeed, one fails and one is declined.
  const char* outcomes[] = {"succeeded", "succeeded", "failed", "declined", "succeeded"};
  for (int i = 1; i <= records; ++i) {
    const bool diagnose = i % 3 == 0;
    char started[40];
    // Every field comes from i, so timestamps repeat and do not follow id order. For example, i =
    // 1234 gives the time 10:34:20.
    std::snprintf(started, sizeof started, "2026-%02d-%02dT%02d:%02d:%02d.000Z", 1 + i % 12,
                  1 + i % 28, i % 24, i % 60, (i / 60) % 60);
    auto text = [](sqlite3_stmt* s, int index, const std::string& value) {
      // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because values such as
      // ColonForm's result are temporaries that die after the call.
      sqlite3_bind_text(s, index, value.c_str(), -1, SQLITE_TRANSIENT);
    };
    sqlite3_reset(op);
    sqlite3_bind_int(op, 1, i);
    text(op, 2, started);
    text(op, 3, started);
    text(op, 4, i % 4 == 0 ? "command line" : "window");
    text(op, 5, diagnose ? "Diagnose" : "Download");
    text(op, 6, ColonForm(Mac(i % 2000)));
    // Only Diagnose records get a B MAC, 7 places after their A MAC modulo 2000; Download records
    // bind an empty string.
    text(op, 7, diagnose ? ColonForm(Mac((i + 7) % 2000)) : "");
    text(op, 8, outcomes[i % 5]);
    text(op, 9, diagnose ? "" : "2.6.0 Nov 02 2005 10:00:00");
    text(op, 10, diagnose ? "" : "2.7.3 Dec 21 2006 00:25:10");
    text(op, 11, diagnose ? "31.5" : "");
    text(op, 12, diagnose ? "0" : "");
    text(op, 13, diagnose ? "BPSK" : "");
    sqlite3_step(op);
    for (int n = 1; n <= 4; ++n) {
      sqlite3_reset(line);
      sqlite3_bind_int(line, 1, i);
      sqlite3_bind_int(line, 2, n);
      text(line, 3, started);
      text(line, 4, "Connect to target 00-01-40-00-07-D0: Ok.");
      sqlite3_step(line);
    }
    for (int n = 1; n <= 2; ++n) {
      sqlite3_reset(member);
      sqlite3_bind_int(member, 1, i);
      sqlite3_bind_int(member, 2, n);
      text(member, 3, started);
      text(member, 4, "/home/tech/Kernel/read.exe -i 198.51.100.2 -m 00-01-40-00-07-D0 -a 0x0");
      sqlite3_step(member);
    }
  }
  sqlite3_finalize(op);
  sqlite3_finalize(line);
  sqlite3_finalize(member);
  Exec(db, "COMMIT");
  // TRUNCATE folds the write-ahead log into the main file and empties it. Without it, file_size
  // would leave out the rows still in the log.
  Exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  std::string folder;
  bool own_folder = false;
  if (argc > 1) {
    folder = argv[1];
  } else {
    // mkdtemp rewrites the trailing XXXXXX in the string's own buffer, so folder ends up holding
    // the created name.
    folder = (std::filesystem::temp_directory_path() / "bench_history_XXXXXX").string();
    if (!mkdtemp(folder.data())) return 1;
    own_folder = true;
  }
  const int records = argc > 2 ? std::atoi(argv[2]) : 100000;
  const int operations = argc > 3 ? std::atoi(argv[3]) : 300;

  // 1. Recording: whole operations into a file that grows meanwhile.
  const std::string recording_path = folder + "/recording.sqlite3";
  std::vector<double> per_operation, per_operation_cpu;
  double open_ms = 0;
  {
    History history(HistoryOptions{true, recording_path});
    // Opening a file that does not exist yet, so this time includes creating its folders and
    // schema.
    open_ms = TimeMs([&] { history.Open(); });
    for (int i = 0; i < operations; ++i) {
      // Each operation is timed separately while the file keeps growing, so the later samples
      // write into a larger file.
      per_operation.push_back(TimeMs([&] { RecordOneDownload(history, i); }, &per_operation_cpu));
    }
  }
  std::printf(
      "| recording one Download (29 steps) | median ms | p95 ms | max ms | CPU median ms |\n");
  std::printf("|---|---:|---:|---:|---:|\n");
  std::printf("| %d operations | %.3f | %.3f | %.3f | %.3f |\n", operations,
              Quantile(per_operation, 0.5), Quantile(per_operation, 0.95),
              Quantile(per_operation, 1.0), Quantile(per_operation_cpu, 0.5));
  std::printf("\nopening a new file (folders, schema): %.3f ms\n\n", open_ms);

  // 2. A large history in the dialog.
  const std::string big_path = folder + "/big.sqlite3";
  const double fill_ms = TimeMs([&] { Fill(big_path, records); });
  std::printf("filled %d records in %.0f ms, file %.1f MB\n\n", records, fill_ms,
              static_cast<double>(std::filesystem::file_size(big_path)) / 1e6);
  std::vector<double> open_all, dialog_open, mac_filter, store_mac, store_bridges, dialog_bridges;
  std::vector<double> open_all_cpu, dialog_open_cpu, mac_filter_cpu, store_mac_cpu,
      store_bridges_cpu, dialog_bridges_cpu;
  std::size_t shown = 0, matched = 0, bridges = 0;
  // Each round opens the file afresh, so every round pays for opening it again.
  for (int round = 0; round < 5; ++round) {
    {
      History history(HistoryOptions{true, big_path});
      open_all.push_back(TimeMs(
          [&] {
            history.Open();
            // This counts every summary; the count only labels the table row.
            shown = history.store()->FindSummaries({})->rows.size();
          },
          &open_all_cpu));
      HistoryFilter filter;
      filter.mac = ColonForm(Mac(1234));
      store_mac.push_back(TimeMs(
          [&] { matched = history.store()->FindSummaries(filter)->rows.size(); }, &store_mac_cpu));
      store_bridges.push_back(
          TimeMs([&] { bridges = history.store()->FindBridges()->size(); }, &store_bridges_cpu));
    }
    // A second History is opened for the dialog after the first one's scope has closed, so the
    // store timings and the dialog timings use separate instances.
    History history(HistoryOptions{true, big_path});
    std::unique_ptr<HistoryDialog> dialog;
    dialog_open.push_back(TimeMs(
        [&] {
          dialog = std::make_unique<HistoryDialog>(history);
          dialog->show();
          // Running pending events inside the timed body counts the work that show() and filling
          // the dialog post.
          QApplication::processEvents();
        },
        &dialog_open_cpu));
    // findChild looks the widget up by object name; the timings below depend on the dialog naming
    // its MAC field and its tab widget this way.
    auto* mac = dialog->findChild<QLineEdit*>("macEdit");
    mac_filter.push_back(TimeMs(
        [&] {
          // Each round types a different MAC, 1234 plus the round number.
          mac->setText(QString::fromStdString(ColonForm(Mac(1234 + round))));
          QApplication::processEvents();
        },
        &mac_filter_cpu));
    auto* views = dialog->findChild<QTabWidget*>("views");
    dialog_bridges.push_back(TimeMs(
        [&] {
          // The Bridges view is the tab at index 1.
          views->setCurrentIndex(1);
          QApplication::processEvents();
        },
        &dialog_bridges_cpu));
  }
  std::printf("| %d records, 5 rounds | median ms | max ms | CPU median ms |\n", records);
  std::printf("|---|---:|---:|---:|\n");
  auto row = [](const std::string& what, const std::vector<double>& wall,
                const std::vector<double>& cpu) {
    std::printf("| %s | %.1f | %.1f | %.1f |\n", what.c_str(), Quantile(wall, 0.5),
                Quantile(wall, 1.0), Quantile(cpu, 0.5));
  };
  row("store: open the file, read every row (" + std::to_string(shown) + ")", open_all,
      open_all_cpu);
  row("store: MAC filter (" + std::to_string(matched) + " rows)", store_mac, store_mac_cpu);
  row("store: one row per A target (" + std::to_string(bridges) + " bridges)", store_bridges,
      store_bridges_cpu);
  row("History dialog: open, fill, sort, show", dialog_open, dialog_open_cpu);
  row("History dialog: type a MAC, table refilled", mac_filter, mac_filter_cpu);
  row("History dialog: Bridges view, filled and shown", dialog_bridges, dialog_bridges_cpu);

  // The variable only has to be set, with any value, for both files to be kept.
  if (std::getenv("BENCH_HISTORY_KEEP")) {
    std::printf("\nfiles kept in %s\n", folder.c_str());
  } else if (own_folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  } else {
    // In a folder the user gave, only the files made here are removed, together with SQLite's -wal
    // and -shm side files.
    for (const char* name : {"/recording.sqlite3", "/big.sqlite3"}) {
      for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(folder + name + suffix);
      }
    }
  }
  return 0;
}
