// CRegisterWithLSP: holds this process's registration mutex (see
// common/registration_mutex.h) from creation until the object goes.
#pragma once

#include "common/win/unique_handle.h"

class CRegisterWithLSP {
 public:
  // Creates the mutex unless it exists already.
  void Register();
  bool registered() const { return static_cast<bool>(m_hRegistrationMutex); }

 protected:
  engb::unique_handle m_hRegistrationMutex;
};
