/*
 * Closes certificate stores where <wincrypt.h> can be included; flag 0 forces nothing.
 */
#include "common/win/unique_handle.h"

#include <wincrypt.h>

namespace engb::traits {

void cert_store::close(type store) { ::CertCloseStore(static_cast<HCERTSTORE>(store), 0); }

}  // namespace engb::traits
