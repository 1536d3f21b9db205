// One line of text for a proxy record, the same in the tests and in
// proxy_child's output.
#pragma once

#include "common/core/proxy_record.h"

#include <string>

namespace engb::test {

// "mode=2 source=1 host=proxy.test port=8080 type=0 auth=2"
std::string RecordText(const proxy::ProxyRecord& record);

}  // namespace engb::test
