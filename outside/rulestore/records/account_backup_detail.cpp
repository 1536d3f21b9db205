/*
 * Holds an online-backup user with a salted password hash, and checks a given password against it
 * through rulestore::CheckPassword.
 */
#include "common/outside/rulestore.h"

#include "common/win/text_convert.h"
#include "outside/rulestore/password_hash.h"

#include <windows.h>

CAccountBackupDetail::CAccountBackupDetail() = default;
CAccountBackupDetail::~CAccountBackupDetail() = default;

void CAccountBackupDetail::SetBackupUserName(const wchar_t* user) { m_szUser = user != nullptr ? user : L""; }

void CAccountBackupDetail::SetPasswordHash(int iterations, const std::vector<unsigned char>& salt,
                                           const std::vector<unsigned char>& hash) {
  m_nIterations = iterations;
  m_salt = salt;
  m_hash = hash;
}

// Returns 0 for a match, 1 for a mismatch or a null password, 2 when no hash is stored and 3 when
// the check itself fails. The hash is tested first, so a null password without a stored hash gives
// 2.
int CAccountBackupDetail::IsValidPassword(const wchar_t* password) const {
  if (m_hash.empty()) return 2;
  if (password == nullptr) return 1;
  std::string utf8 = engb::Utf8FromWide(password);
  const rulestore::PasswordCheck check =
      rulestore::CheckPassword(utf8, rulestore::PasswordHash{m_nIterations, m_salt, m_hash});
  ::SecureZeroMemory(utf8.data(), utf8.size());
  switch (check) {
    case rulestore::PasswordCheck::kMatch: return 0;
    case rulestore::PasswordCheck::kMismatch: return 1;
    case rulestore::PasswordCheck::kFailed: break;
  }
  return 3;
}
