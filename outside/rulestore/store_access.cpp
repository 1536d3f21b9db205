#include "outside/rulestore/store_access.h"

#include "common/outside/rulestore.h"
#include "common/win/module_path.h"
#include "common/win/text_convert.h"
#include "outside/rulestore/schema.h"
#include "outside/rulestore/settings.h"
#include "outside/rulestore/store_settings.h"

#include <shlobj.h>

#include <cstring>

namespace rulestore {
namespace {

// Compares without stopping at the first differing character.
bool SameCode(const std::string& expected, const char* given) {
  if (std::strlen(given) != expected.size()) return false;
  unsigned difference = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(expected[i]);
  }
  return difference == 0;
}

}  // namespace

SqliteConnection OpenPolicyDatabase(const char* accessCode, int mode, int busyTimeoutMs) {
  if (accessCode == nullptr || (mode != kPolicyDbRead && mode != kPolicyDbWrite)) return nullptr;
  if (!SameCode(ConfiguredAccessCode(), accessCode)) return nullptr;

  const std::wstring path = DatabasePath();
  const bool write = mode == kPolicyDbWrite;
  if (write) {
    const std::wstring folder = engb::FolderOf(path);
    if (!folder.empty()) ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  }
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (write ? SQLITE_OPEN_CREATE : 0);
  const int opened = sqlite3_open_v2(engb::Utf8FromWide(path).c_str(), &raw, flags, nullptr);
  SqliteConnection db(raw);
  if (opened != SQLITE_OK) return nullptr;
  sqlite3_busy_timeout(db.get(), busyTimeoutMs > 0 ? busyTimeoutMs : kDefaultBusyTimeoutMs);

  if (write) {
    if (!PrepareSchema(db.get())) return nullptr;
  } else {
    // Readers share the file with writers (WAL needs write access to its
    // index), so read-only is enforced on the connection.
    if (!Exec(db.get(), "PRAGMA query_only=1") || SchemaVersion(db.get()) != kSchemaVersion) return nullptr;
  }
  return db;
}

}  // namespace rulestore
