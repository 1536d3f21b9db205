/*
 * Keeps the first mutex handle across repeated Register calls; a failed creation leaves it empty,
 * so a later call tries again.
 */
#include "bridge/register_with_lsp.h"

#include "common/registration_mutex.h"

void CRegisterWithLSP::Register() {
  if (!m_hRegistrationMutex) m_hRegistrationMutex = engb::CreateRegistrationMutex();
}
