/*
 * Copies a DWORD from the product's HKLM key to the caller, whose variable stays untouched when 0
 * is returned.
 */
#include "common/outside/corekit.h"

#include "common/install_locations.h"
#include "common/win/registry.h"
#include "outside/corekit/settings.h"

int CDeviceInfo::GetDeviceID(int* deviceId) {
  if (deviceId == nullptr) return 0;
  auto id = engb::ReadHklmDword32(GetProductRegistryKey(), corekit::kDeviceId);
  if (!id) return 0;
  *deviceId = static_cast<int>(*id);
  return 1;
}
