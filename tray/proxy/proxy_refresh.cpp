#include "tray/proxy/proxy_refresh.h"

#include "common/core/proxy_settings.h"
#include "common/logging.h"
#include "common/policy_proxy.h"
#include "common/proxy_config.h"
#include "tray/proxy/core/detection_log_texts.h"
#include "tray/proxy/core/refresh_rules.h"
#include "tray/proxy/proxy_detector.h"
#include "tray/proxy/proxy_test_url.h"

#include <exception>
#include <optional>

using namespace engb::detect;

namespace engb::tray {

namespace {

// Callers in the tray ask for the default download time-out.
constexpr unsigned long kDetectionTimeout = 0;

// The detected proxy for the policy's source, put into record; a failed
// detection leaves record as the policy made it.
void DetectInto(proxy::ProxyRecord& record, const proxy::PolicyProxy& policy) {
  CProxyDetector detector;
  ProxyDetectionResult result;
  const std::string testUrl = ProxyTestUrl();
  PROXY_DETECTOR_ERROR code;
  switch (policy.source) {
    case kSourceBrowser: {
      std::string scriptUrl;
      bool autoDetect = false;
      code = detector.GetProxyFromBrowserSettings(result, scriptUrl, autoDetect,
                                                  BrowserForPolicyChoice(policy.browser), testUrl, kDetectionTimeout);
      if (code != kDetectOk) LogMessage(log::kBrowserSettingsFailed, static_cast<int>(code));
      break;
    }
    case kSourceScript:
      code = detector.GetProxyFromScript(policy.script, result, testUrl, kDetectionTimeout);
      if (code != kDetectOk) LogMessage(log::kScriptFailed, static_cast<int>(code));
      break;
    case kSourceAutoDetect:
      code = detector.DetectProxy(result, testUrl, kDetectionTimeout);
      if (code != kDetectOk) LogMessage(log::kScriptFailed, static_cast<int>(code));
      break;
    default: return;  // the policy gives the address, or nothing to detect
  }
  if (code == kDetectOk) ApplyDetection(record, result);
}

}  // namespace

void Refresh(ProxyConfig& config) {
  proxy::ProxyRecord record;
  if (!config.Open()) return;
  try {
    const std::optional<proxy::PolicyProxy> policy = ReadPolicyProxy();
    if (policy && policy->mode > 1) {
      proxy::FillFromPolicy(record, *policy);
      DetectInto(record, *policy);
    }
  } catch (const std::exception&) {
    // Out of memory half-way: publish what the policy step made.
  }
  config.Write(record);
}

}  // namespace engb::tray
