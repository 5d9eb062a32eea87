// SPDX-License-Identifier: GPL-3.0-or-later
// Schema history of the history file. Every text column is NOT NULL with '' for "not known", so
// readers never meet NULL except in a member run's status and duration.
#include "history/schema.h"

const std::vector<std::string_view>& SchemaMigrations() {
  static const std::vector<std::string_view> steps = {
      // Version 1: operations, their log lines and member runs.
      R"sql(
CREATE TABLE operations (
  id INTEGER PRIMARY KEY,
  started_at TEXT NOT NULL,
  ended_at TEXT NOT NULL DEFAULT '',
  front_end TEXT NOT NULL,
  operation TEXT NOT NULL,
  interface_name TEXT NOT NULL DEFAULT '',
  interface_ip TEXT NOT NULL DEFAULT '',
  a_mac TEXT NOT NULL DEFAULT '',
  b_mac TEXT NOT NULL DEFAULT '',
  outcome TEXT NOT NULL DEFAULT 'open',
  version_before TEXT NOT NULL DEFAULT '',
  version_after TEXT NOT NULL DEFAULT '',
  hardware TEXT NOT NULL DEFAULT '',
  snr TEXT NOT NULL DEFAULT '',
  per TEXT NOT NULL DEFAULT '',
  pe TEXT NOT NULL DEFAULT '',
  writer_pid INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE log_lines (
  operation_id INTEGER NOT NULL REFERENCES operations(id) ON DELETE CASCADE,
  seq INTEGER NOT NULL,
  at TEXT NOT NULL,
  line TEXT NOT NULL,
  PRIMARY KEY (operation_id, seq)
) WITHOUT ROWID;
CREATE TABLE member_runs (
  operation_id INTEGER NOT NULL REFERENCES operations(id) ON DELETE CASCADE,
  seq INTEGER NOT NULL,
  started_at TEXT NOT NULL,
  command_line TEXT NOT NULL,
  exit_status INTEGER,
  duration_ms INTEGER,
  PRIMARY KEY (operation_id, seq)
) WITHOUT ROWID;
CREATE INDEX operations_started ON operations(started_at);
)sql",
      // Version 2: the writer's start identity, so a reused pid does not keep a dead writer's
      // record open; indexes for the address filter and for finding open records at start.
      R"sql(
ALTER TABLE operations ADD COLUMN writer_start TEXT NOT NULL DEFAULT '';
CREATE INDEX operations_a_mac ON operations(a_mac);
CREATE INDEX operations_b_mac ON operations(b_mac);
CREATE INDEX operations_open ON operations(id) WHERE outcome = 'open';
)sql",
      // Version 3: what each member run printed, as its terminal showed it (the newest 64 KiB).
      R"sql(
ALTER TABLE member_runs ADD COLUMN output TEXT NOT NULL DEFAULT '';
)sql",
      // Version 4: the step an upgrade was cut off in (stopped, timed out, interrupted).
      R"sql(
ALTER TABLE operations ADD COLUMN stage TEXT NOT NULL DEFAULT '';
)sql",
  };
  return steps;
}
