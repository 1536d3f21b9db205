// Small owners over the SQLite C interface: a connection, a prepared
// statement with values bound by position, and a write transaction that
// rolls back unless committed. Every value reaches SQL as a bound parameter.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rulestore {

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteCloser>;

// Runs SQL without parameters (schema, pragmas, transaction control).
bool Exec(sqlite3* db, const char* sql);

class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binds the next parameter (?1, ?2, ... in order).
  Statement& Bind(int value);
  Statement& Bind(std::int64_t value);
  Statement& Bind(std::string_view text);
  Statement& Bind(const std::vector<unsigned char>& blob);  // empty: NULL
  Statement& BindNull();
  template <typename T>
  Statement& Bind(const std::optional<T>& value) {
    return value ? Bind(*value) : BindNull();
  }

  // Steps once: true while a row is available.
  bool Row();
  // Steps to the end: true when the statement completed.
  bool Run();
  // Preparing, binding or stepping failed (as opposed to running out of rows).
  bool Failed() const { return failed_; }

  bool IsNull(int column) const;
  int Int(int column) const;
  std::int64_t Int64(int column) const;
  std::string Text(int column) const;
  std::optional<std::string> OptText(int column) const;
  std::vector<unsigned char> Blob(int column) const;

 private:
  void Bound(bool ok);

  sqlite3_stmt* stmt_ = nullptr;
  int next_ = 1;
  bool ok_ = false;      // more steps possible
  bool failed_ = false;
};

// BEGIN IMMEDIATE: takes the write lock at once (waiting up to the busy
// time-out), so a writer never fails half-way on another writer's lock.
class WriteTransaction {
 public:
  explicit WriteTransaction(sqlite3* db);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  bool ok() const { return active_; }
  bool Commit();

 private:
  sqlite3* db_;
  bool active_ = false;
};

}  // namespace rulestore
