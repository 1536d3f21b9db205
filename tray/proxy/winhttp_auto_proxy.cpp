/*
 * Asks WinHTTP which proxy a configuration script gives for a URL and rewrites the reply as a
 * script answer. The session handle and the returned strings sit in owners that release them on
 * every exit, exceptions included.
 */
#include "tray/proxy/winhttp_auto_proxy.h"

#include "common/win/text_convert.h"
#include "common/win/unique_handle.h"
#include "tray/proxy/core/download_rules.h"
#include "tray/proxy/core/pac_answer.h"

#include <winhttp.h>

#include <exception>

namespace engb::detect {

namespace {

struct InternetHandleTraits {
  using type = HINTERNET;
  static type invalid() { return nullptr; }
  static void close(type h) { ::WinHttpCloseHandle(h); }
};
using unique_hinternet = unique_any<InternetHandleTraits>;

struct GlobalTextTraits {
  using type = LPWSTR;
  static type invalid() { return nullptr; }
  static void close(type p) { ::GlobalFree(p); }
};
using unique_global_text = unique_any<GlobalTextTraits>;

}  // namespace

// answer is assigned only after WinHTTP succeeds; the earlier error returns leave it as it was.
DWORD EvaluateWithWinHttp(const std::string& scriptUrl, const std::string& testUrl, std::string& answer) try {
  const std::wstring agent = WideFromUtf8(kScriptUserAgent);
  unique_hinternet session(
      ::WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return ::GetLastError();

  // options keeps bare pointers into these strings, so they must outlive the WinHTTP call.
  const std::wstring script = WideFromUtf8(scriptUrl);
  const std::wstring url = WideFromUtf8(testUrl);
  WINHTTP_AUTOPROXY_OPTIONS options{};
  options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
  options.lpszAutoConfigUrl = script.c_str();
  options.fAutoLogonIfChallenged = FALSE;
  WINHTTP_PROXY_INFO info{};
  if (!::WinHttpGetProxyForUrl(session.get(), url.c_str(), &options, &info)) return ::GetLastError();
  // The caller has to free both strings with GlobalFree. Owning them before the conversion below
  // keeps them from leaking if it throws.
  const unique_global_text proxy(info.lpszProxy);
  const unique_global_text bypass(info.lpszProxyBypass);
  answer = PacAnswerFromProxyList(info.dwAccessType, proxy ? Utf8FromWide(proxy.get()) : std::string());
  return 0;
} catch (const std::exception&) {
  return ERROR_NOT_ENOUGH_MEMORY;
}

}  // namespace engb::detect
