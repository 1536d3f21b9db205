/*
 * Fills an account record; a null name is stored as empty text.
 */
#include "common/outside/rulestore.h"

CAccount::CAccount() = default;
CAccount::~CAccount() = default;

void CAccount::Set(int id, const wchar_t* name) {
  m_nId = id;
  m_szName = name != nullptr ? name : L"";
}
