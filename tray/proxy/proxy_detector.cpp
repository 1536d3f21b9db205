/*
 * Finds the proxy for a test URL, first by auto-discovery and then from the settings of three
 * browsers. DetectProxy tries the sources in turn; a browser setting either names the proxy
 * directly or leads to a script. Scripts, discovered or configured, pass through
 * GetProxyFromScript, which downloads, evaluates and parses. Each step hands back a detection
 * code, and standard exceptions are turned into codes at the methods' edges.
 */
#include "tray/proxy/proxy_detector.h"

#include "common/logging.h"
#include "tray/proxy/auto_proxy_url.h"
#include "tray/proxy/browser_settings.h"
#include "tray/proxy/core/detection_log_texts.h"
#include "tray/proxy/core/download_rules.h"
#include "tray/proxy/core/pac_answer.h"
#include "tray/proxy/detect_proxy_win.h"
#include "tray/proxy/download.h"
#include "tray/proxy/script_file.h"

#include <exception>
#include <optional>

using namespace engb::detect;

// Runs file name, download, evaluation and parsing in that order, and the first stage that fails
// decides the code. result is passed on only to ParsePacAnswer, so an earlier failure leaves it as
// it was.
PROXY_DETECTOR_ERROR CProxyDetector::GetProxyFromScript(const std::string& scriptUrl, Result& result,
                                                        const std::string& testUrl, unsigned long timeout) try {
  const std::optional<std::wstring> file = ScriptFilePath(scriptUrl);
  if (!file) return kDetectNoScriptFileName;
  ::DeleteFileW(file->c_str());
  LogMessage(log::kScriptRequest, scriptUrl.c_str(), file->c_str());

  CDownload download(ScriptTimeoutMs(timeout));
  if (download.Download(file->c_str(), scriptUrl.c_str()) != kDownloadOk) return kDetectDownloadFailed;

  std::string proxyText;
  const DWORD evaluated = DetectProxyWin(*file, scriptUrl, testUrl, proxyText);
  if (evaluated != 0) {
    LogMessage(log::kEvaluationFailed, static_cast<int>(evaluated));
    return kDetectEvaluationFailed;
  }
  LogMessage(log::kEvaluationAnswer, proxyText.c_str());
  LogMessage(log::kAnswerText, proxyText.c_str());
  return ParsePacAnswer(proxyText, result);
} catch (const std::exception&) {
  return kDetectEvaluationFailed;
}

// Discovery yields just an address; the script behind it is treated like a configured one. A
// failed discovery is reported as kDetectEvaluationFailed as well; the number itself is only
// logged.
PROXY_DETECTOR_ERROR CProxyDetector::GetProxyFromAutoDetect(Result& result, const std::string& testUrl,
                                                            unsigned long timeout) try {
  std::string scriptUrl;
  const DWORD discovered = DetectAutoProxyUrl(scriptUrl);
  if (discovered != 0) {
    LogMessage(log::kDiscoveryFailed, static_cast<int>(discovered));
    return kDetectEvaluationFailed;
  }
  LogMessage(log::kDiscoveredScript, scriptUrl.c_str());
  return GetProxyFromScript(scriptUrl, result, testUrl, timeout);
} catch (const std::exception&) {
  return kDetectEvaluationFailed;
}

// Besides result, the caller learns where the setting pointed. scriptUrl is filled only for a
// configured script and autoDetect turns true only for discovery, both before the attempt, so they
// hold even when it fails. An address found by discovery is logged but not put into scriptUrl.
PROXY_DETECTOR_ERROR CProxyDetector::GetProxyFromBrowserSettings(Result& result, std::string& scriptUrl,
                                                                 bool& autoDetect, int browser,
                                                                 const std::string& testUrl,
                                                                 unsigned long timeout) try {
  autoDetect = false;
  BrowserSetting setting;
  switch (browser) {
    case kBrowserInternetExplorer: setting = ReadInternetExplorerSetting(); break;
    case kBrowserFirefox: setting = ReadFirefoxSetting(); break;
    case kBrowserOpera: setting = ReadOperaSetting(); break;
    default: return kDetectUnknownBrowser;
  }
  switch (setting.kind) {
    case BrowserSetting::Kind::Failed: return setting.code;
    case BrowserSetting::Kind::Manual:
      result.type = kTypeHttp;
      result.host = setting.proxy.host;
      result.port = setting.proxy.port;
      return kDetectOk;
    case BrowserSetting::Kind::Script:
      scriptUrl = setting.scriptUrl;
      return GetProxyFromScript(setting.scriptUrl, result, testUrl, timeout);
    case BrowserSetting::Kind::AutoDetect:
      autoDetect = true;
      return GetProxyFromAutoDetect(result, testUrl, timeout);
  }
  return kDetectNoProxy;
} catch (const std::exception&) {
  return kDetectSettingsUnreadable;
}

// The first source that succeeds wins; after the last, the individual codes are dropped in favour
// of kDetectNoProxy. timeout is handed to each source anew, so a run over several slow scripts can
// take a multiple of it.
PROXY_DETECTOR_ERROR CProxyDetector::DetectProxy(Result& result, const std::string& testUrl,
                                                 unsigned long timeout) try {
  result = Result{};
  if (GetProxyFromAutoDetect(result, testUrl, timeout) == kDetectOk) {
    LogMessage(log::kAutoDetected, result.host.c_str(), result.port);
    return kDetectOk;
  }
  for (const int browser : {kBrowserInternetExplorer, kBrowserFirefox, kBrowserOpera}) {
    // Required by the call but not used afterwards: DetectProxy reports only the proxy.
    std::string scriptUrl;
    bool autoDetect = false;
    if (GetProxyFromBrowserSettings(result, scriptUrl, autoDetect, browser, testUrl, timeout) == kDetectOk) {
      LogMessage(log::kBrowserDetected, result.host.c_str(), result.port);
      return kDetectOk;
    }
  }
  LogMessage(log::kNoProxyDetected, testUrl.c_str());
  return kDetectNoProxy;
} catch (const std::exception&) {
  return kDetectNoProxy;
}
