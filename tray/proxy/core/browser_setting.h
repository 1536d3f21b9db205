// What a browser's proxy settings ask for, as its reader found them.
#pragma once

#include "tray/proxy/core/detection_result.h"
#include "tray/proxy/core/host_port.h"

#include <string>
#include <utility>

namespace engb::detect {

struct BrowserSetting {
  enum class Kind {
    Failed,      // code says why: unreadable, incomplete or no proxy
    Manual,      // proxy: an HTTP proxy given in the settings
    Script,      // scriptUrl: a proxy auto-configuration script
    AutoDetect,  // network auto-discovery
  };
  Kind kind = Kind::Failed;
  PROXY_DETECTOR_ERROR code = kDetectNoProxy;
  HostAndPort proxy;
  std::string scriptUrl;

  static BrowserSetting Failure(PROXY_DETECTOR_ERROR why) {
    BrowserSetting s;
    s.code = why;
    return s;
  }
  static BrowserSetting ManualProxy(HostAndPort proxy) {
    BrowserSetting s;
    s.kind = Kind::Manual;
    s.code = kDetectOk;
    s.proxy = std::move(proxy);
    return s;
  }
  static BrowserSetting ScriptAt(std::string url) {
    BrowserSetting s;
    s.kind = Kind::Script;
    s.code = kDetectOk;
    s.scriptUrl = std::move(url);
    return s;
  }
  static BrowserSetting Discover() {
    BrowserSetting s;
    s.kind = Kind::AutoDetect;
    s.code = kDetectOk;
    return s;
  }
};

}  // namespace engb::detect
