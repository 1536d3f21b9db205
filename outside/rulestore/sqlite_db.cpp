#include "outside/rulestore/sqlite_db.h"

namespace rulestore {

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

Statement::Statement(sqlite3* db, const char* sql) {
  ok_ = db != nullptr && sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK && stmt_ != nullptr;
  failed_ = !ok_;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::Bind(int value) {
  Bound(ok_ && sqlite3_bind_int(stmt_, next_++, value) == SQLITE_OK);
  return *this;
}

Statement& Statement::Bind(std::int64_t value) {
  Bound(ok_ && sqlite3_bind_int64(stmt_, next_++, value) == SQLITE_OK);
  return *this;
}

Statement& Statement::Bind(std::string_view text) {
  Bound(ok_ && sqlite3_bind_text64(stmt_, next_++, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK);
  return *this;
}

Statement& Statement::Bind(const std::vector<unsigned char>& blob) {
  if (blob.empty()) return BindNull();
  Bound(ok_ && sqlite3_bind_blob64(stmt_, next_++, blob.data(), blob.size(), SQLITE_TRANSIENT) == SQLITE_OK);
  return *this;
}

Statement& Statement::BindNull() {
  Bound(ok_ && sqlite3_bind_null(stmt_, next_++) == SQLITE_OK);
  return *this;
}

void Statement::Bound(bool ok) {
  ok_ = ok;
  failed_ = failed_ || !ok;
}

bool Statement::Row() {
  if (!ok_) return false;
  const int result = sqlite3_step(stmt_);
  if (result == SQLITE_ROW) return true;
  ok_ = false;  // done or failed: no further rows
  failed_ = result != SQLITE_DONE;
  return false;
}

bool Statement::Run() {
  while (Row()) {
  }
  return !failed_;
}

bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
int Statement::Int(int column) const { return sqlite3_column_int(stmt_, column); }
std::int64_t Statement::Int64(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (text == nullptr) return std::string();
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::optional<std::string> Statement::OptText(int column) const {
  if (IsNull(column)) return std::nullopt;
  return Text(column);
}

std::vector<unsigned char> Statement::Blob(int column) const {
  const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, column));
  if (data == nullptr) return {};
  return std::vector<unsigned char>(data, data + sqlite3_column_bytes(stmt_, column));
}

WriteTransaction::WriteTransaction(sqlite3* db) : db_(db) {
  active_ = db_ != nullptr && Exec(db_, "BEGIN IMMEDIATE");
}

WriteTransaction::~WriteTransaction() {
  if (active_) Exec(db_, "ROLLBACK");
}

bool WriteTransaction::Commit() {
  if (!active_) return false;
  active_ = false;
  if (Exec(db_, "COMMIT")) return true;
  Exec(db_, "ROLLBACK");
  return false;
}

}  // namespace rulestore
