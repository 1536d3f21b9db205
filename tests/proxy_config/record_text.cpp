/*
 * Formats a proxy record as space-separated name=value pairs with numbers in decimal, so records
 * can be compared as strings.
 */
#include "tests/proxy_config/record_text.h"

namespace engb::test {

std::string RecordText(const proxy::ProxyRecord& r) {
  return "mode=" + std::to_string(r.mode) + " source=" + std::to_string(r.source) +
         " host=" + std::string(proxy::HostText(r)) + " port=" + std::to_string(r.port) +
         " type=" + std::to_string(r.proxyType) + " auth=" + std::to_string(r.authorizationType);
}

}  // namespace engb::test
