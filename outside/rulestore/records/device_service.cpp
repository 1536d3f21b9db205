/*
 * Fills a service record with its id, name and two flags, a null name becoming empty.
 */
#include "common/outside/rulestore.h"

CDeviceService::CDeviceService() = default;
CDeviceService::~CDeviceService() = default;

void CDeviceService::Set(int serviceId, const wchar_t* name, bool installed, bool enabled) {
  m_nServiceId = serviceId;
  m_szName = name != nullptr ? name : L"";
  m_bInstalled = installed;
  m_bEnabled = enabled;
}
