// SPDX-License-Identifier: GPL-3.0-or-later
// Uses the Windows builds of libvterm and SQLite: a terminal screen takes escape sequences and
// UTF-8, and a database in a folder with non-ASCII letters runs in WAL mode and reads back what
// it stored. Prints what it saw; status 0 only when all of it held.
#include <sqlite3.h>
#include <vterm.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The text of row `row` of the screen, as UTF-8, up to its last non-blank cell.
std::string ScreenRow(VTermScreen* screen, int row, int cols) {
  std::string text;
  size_t kept = 0;
  for (int col = 0; col < cols; ++col) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
    // An empty cell (no first character) is read as a blank.
    uint32_t c = cell.chars[0] ? cell.chars[0] : ' ';
    char utf8[4];
    // Byte count of the UTF-8 form by code point range; 'ö' (0xF6) is below 0x800, so n is 2.
    int n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    // Continuation bytes are filled from the last one back, six bits each, shifting c down; for
    // 0xF6 this stores 0xB6 and leaves c at 3, so the lead byte below becomes 0xC3.
    for (int i = n - 1; i > 0; --i, c >>= 6) utf8[i] = char(0x80 | (c & 0x3F));
    utf8[0] = char(n == 1 ? c : n == 2 ? 0xC0 | c : n == 3 ? 0xE0 | c : 0xF0 | c);
    text.append(utf8, n);
    // kept records the length through the last non-blank cell, so the resize below trims trailing
    // blanks.
    if (c != ' ') kept = text.size();
  }
  text.resize(kept);
  return text;
}

bool CheckTerminal() {
  // A screen of 5 rows by 20 columns, matching the width passed to ScreenRow.
  VTerm* vt = vterm_new(5, 20);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  // Row 0 gets "red" in colour 1, then row 1 gets "wörld", and CSI 2;1 H (1-based) moves to row 1,
  // column 0, where 'x' overwrites the 'w': row 1 should read "xörld".
  const char input[] = "\x1b[31mred\x1b[0m\r\nw\xc3\xb6rld\x1b[2;1Hx";
  // sizeof counts the terminating NUL, which must not reach the terminal.
  vterm_input_write(vt, input, sizeof input - 1);
  VTermScreenCell cell;
  vterm_screen_get_cell(screen, VTermPos{0, 0}, &cell);
  // SGR 31 sets the foreground to palette index 1.
  const bool red = VTERM_COLOR_IS_INDEXED(&cell.fg) && cell.fg.indexed.idx == 1;
  const std::string first = ScreenRow(screen, 0, 20), second = ScreenRow(screen, 1, 20);
  std::printf("vterm: row0='%s' row1='%s' red=%d\n", first.c_str(), second.c_str(), red);
  vterm_free(vt);
  return first == "red" && second == "x\xc3\xb6rld" && red;
}

std::string Utf8(const std::wstring& wide) {
  // With length -1 the count includes the NUL, so the string is sized one shorter.
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out.data(), n, nullptr, nullptr);
  return out;
}

bool CheckDatabase() {
  wchar_t temp[MAX_PATH + 1];
  DWORD len = GetTempPathW(MAX_PATH + 1, temp);
  // A length above MAX_PATH means the buffer was too small.
  if (len == 0 || len > MAX_PATH) return false;
  const std::wstring folder = std::wstring(temp) + L"vor-smoke-\u00e4\u03a9";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring file = folder + L"\\history.sqlite3";
  // Removes a file left by an earlier run, so CREATE TABLE does not fail.
  DeleteFileW(file.c_str());

  sqlite3* db = nullptr;
  // sqlite3_open_v2 takes a UTF-8 file name, hence the conversion from the wide path.
  bool ok = sqlite3_open_v2(Utf8(file).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) == SQLITE_OK;
  std::string mode;
  long long count = -1;
  if (ok) {
    ok = sqlite3_exec(db,
                      "PRAGMA journal_mode=WAL; CREATE TABLE t(x TEXT);"
                      "INSERT INTO t VALUES('a'),('\xc3\xa9');",
                      nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM t WHERE x IN ('a','\xc3\xa9')", -1, &stmt,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      count = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
  }
  std::printf("sqlite %s: open=%d mode=%s rows=%lld threadsafe=%d\n", sqlite3_libversion(), ok,
              mode.c_str(), count, sqlite3_threadsafe());
  sqlite3_close(db);
  // Checked after closing but before deleting, to prove the file landed in the non-ASCII folder.
  const bool exists = GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
  DeleteFileW(file.c_str());
  RemoveDirectoryW(folder.c_str());
  return ok && mode == "wal" && count == 2 && exists;
}

}  // namespace

int wmain() {
  // Both checks run and print even when the first fails.
  const bool terminal = CheckTerminal();
  const bool database = CheckDatabase();
  return terminal && database ? 0 : 1;
}
