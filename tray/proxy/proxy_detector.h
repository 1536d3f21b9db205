// CProxyDetector: which proxy this machine uses for a given address, found
// from a proxy auto-configuration script, network auto-discovery, or the
// proxy settings of the system (Internet Explorer), Firefox or Opera.
//
// The detector has no state: every use creates one on the stack and drops it
// afterwards. Its four operations are virtual, in this fixed slot order, and
// call one another through these slots:
//   0 GetProxyFromScript   1 GetProxyFromAutoDetect
//   2 GetProxyFromBrowserSettings   3 DetectProxy
// All of them run on the calling thread and may wait for the network (a
// script download ends after 30 seconds at the latest).
//
// timeout is the script download's time-out in milliseconds; 0 means the
// default of 30 seconds.
#pragma once

#include "tray/proxy/core/detection_result.h"

#include <string>

class CProxyDetector {
 public:
  using Result = engb::detect::ProxyDetectionResult;

  // Downloads the script at scriptUrl, lets the Windows auto-proxy engine run
  // it for testUrl and reads the proxy out of its answer: 0, 2 (no file name
  // in the URL), 3 (download failed), 4 (evaluation failed) or 5 (answer in
  // an unexpected form). A direct answer leaves host and port as they were.
  virtual PROXY_DETECTOR_ERROR GetProxyFromScript(const std::string& scriptUrl, Result& result,
                                                  const std::string& testUrl, unsigned long timeout);

  // Network auto-discovery of a script (wininet's DetectAutoProxyUrl), then
  // GetProxyFromScript with it; 4 when nothing is discovered.
  virtual PROXY_DETECTOR_ERROR GetProxyFromAutoDetect(Result& result, const std::string& testUrl,
                                                      unsigned long timeout);

  // The proxy that a browser's settings give (browser: 0 Internet Explorer
  // and system settings, 1 Opera, 2 Firefox; others return 8), following a
  // configured script or auto-discovery. scriptUrl and autoDetect tell what
  // the browser is configured to use (autoDetect is cleared first).
  virtual PROXY_DETECTOR_ERROR GetProxyFromBrowserSettings(Result& result, std::string& scriptUrl, bool& autoDetect,
                                                           int browser, const std::string& testUrl,
                                                           unsigned long timeout);

  // The full search: auto-discovery, then Internet Explorer, Firefox and
  // Opera in this order; 7 when none gives a proxy. result starts anew.
  virtual PROXY_DETECTOR_ERROR DetectProxy(Result& result, const std::string& testUrl, unsigned long timeout);

  virtual ~CProxyDetector() = default;
};
