// Where the remote-support web API lives: the policy's "isl_web_api"
// configuration of the remote-support service; when the policy has none (or
// it is empty), the setting under the product key, and without that the
// built-in default (remote_settings.h).
#pragma once

#include <string>

std::string IslWebApiBaseUrl();
