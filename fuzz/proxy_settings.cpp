// What the tray's proxy detection reads from outside: the answer of a proxy
// auto-configuration script, the same answer rebuilt from WinHTTP's proxy
// list, the Firefox preference texts, the system settings' "ProxyServer"
// value and "host:port" texts, and the URLs a script is looked up for and
// downloaded from.
//
// Input: one text, taken in turn as each of these.
//
// Checks:
//  - a script answer that does not read leaves the result as it was; one
//    that reads has the type its first word names, and a proxy host that is
//    a piece of the answer's first entry without ":" or ";";
//  - an answer rebuilt from a proxy list is "DIRECT" or entries "PROXY x" /
//    "SOCKS x" joined by "; ", each x a piece of the list; it reads again,
//    to the first entry's host when that entry has a port;
//  - a preference written as "user_pref("name", "value");" reads back as
//    the value (one without quotes, ")" and white space at its ends), also
//    after a longer name that starts the same way;
//  - a "ProxyServer" value or a "host:port" text written from a host and a
//    port reads back to them;
//  - the host of a URL written from a host reads back; a script file name
//    is a plain name in its folder: none of <>:"/\|?* or control
//    characters, not only dots, no device name.
#include "common/core/ascii_text.h"
#include "fuzz/support/fuzz_check.h"
#include "tray/proxy/core/browser_prefs.h"
#include "tray/proxy/core/host_port.h"
#include "tray/proxy/core/ie_settings_rules.h"
#include "tray/proxy/core/pac_answer.h"
#include "tray/proxy/core/url_text.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace engb;
using namespace engb::detect;

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool Contains(std::string_view text, std::string_view piece) { return text.find(piece) != std::string_view::npos; }

// A result no parser would make, to see whether a refused answer changed it.
ProxyDetectionResult Untouched() {
  ProxyDetectionResult result;
  result.host = "untouched.test";
  result.port = 1;
  result.type = -1;
  return result;
}

bool Same(const ProxyDetectionResult& a, const ProxyDetectionResult& b) {
  return a.host == b.host && a.port == b.port && a.type == b.type;
}

void CheckScriptAnswer(std::string_view answer) {
  ProxyDetectionResult result = Untouched();
  const PROXY_DETECTOR_ERROR error = ParsePacAnswer(answer, result);
  FUZZ_CHECK(error == kDetectOk || error == kDetectUnexpectedAnswer);
  if (error != kDetectOk) {
    FUZZ_CHECK(Same(result, Untouched()));
    return;
  }
  if (StartsWithNoCase(answer, "DIRECT")) {
    FUZZ_CHECK(result.type == kTypeDirect && result.host == Untouched().host && result.port == Untouched().port);
    return;
  }
  FUZZ_CHECK(result.type == (StartsWithNoCase(answer, "PROXY") ? kTypeHttp : kTypeSocks));
  FUZZ_CHECK(StartsWithNoCase(answer, "PROXY") || StartsWithNoCase(answer, "SOCKS"));
  const std::string_view entry = answer.substr(0, answer.find(';'));
  FUZZ_CHECK(!Contains(result.host, ":") && !Contains(result.host, ";"));
  FUZZ_CHECK(Contains(entry, result.host + ":"));
}

std::vector<std::string_view> Entries(std::string_view answer) {
  std::vector<std::string_view> entries;
  for (std::size_t start = 0;;) {
    const std::size_t end = answer.find("; ", start);
    entries.push_back(answer.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return entries;
    start = end + 2;
  }
}

void CheckRebuiltAnswer(std::string_view list) {
  FUZZ_CHECK(PacAnswerFromProxyList(kWinHttpNoProxy, list) == "DIRECT");
  const std::string answer = PacAnswerFromProxyList(0, list);
  if (answer == "DIRECT") return;
  for (const std::string_view entry : Entries(answer)) {
    FUZZ_CHECK(entry.substr(0, 6) == "PROXY " || entry.substr(0, 6) == "SOCKS ");
    const std::string_view proxy = entry.substr(6);
    FUZZ_CHECK(!proxy.empty() && !Contains(proxy, ";") && !Contains(proxy, " ") && Contains(list, proxy));
  }
  ProxyDetectionResult result = Untouched();
  const PROXY_DETECTOR_ERROR error = ParsePacAnswer(answer, result);
  const std::string_view first = Entries(answer).front().substr(6);
  if (!Contains(first, ":")) {
    FUZZ_CHECK(error == kDetectUnexpectedAnswer);
    return;
  }
  FUZZ_CHECK(error == kDetectOk && result.type == (answer[0] == 'P' ? kTypeHttp : kTypeSocks));
  // Tabs, carriage returns and line feeds at the ends are trimmed.
  std::string_view host = first.substr(0, first.find(':'));
  while (!host.empty() && (host.front() == '\t' || host.front() == '\r' || host.front() == '\n')) host.remove_prefix(1);
  FUZZ_CHECK(result.host == host);
}

// A text that a writer would put between the quotes of a preference, as it
// is: no quote, no ")" and no white space at either end.
bool PlainPreferenceValue(std::string_view value) {
  if (Contains(value, "\"") || Contains(value, ")")) return false;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  return value.empty() || (!blank(value.front()) && !blank(value.back()));
}

void CheckPreferences(std::string_view text) {
  for (const char* name : {"network.proxy.type", "network.proxy.http", "network.proxy.autoconfig_url"}) {
    const auto value = FindFirefoxPreference(text, name);
    if (!value) continue;
    FUZZ_CHECK(Contains(text, *value) && !Contains(*value, ")"));
    FUZZ_CHECK(value->empty() || (value->front() != '"' && value->back() != '"'));
    PreferenceNumber(*value);
  }
  if (!PlainPreferenceValue(text)) return;
  const std::string line = "user_pref(\"network.proxy.http\", \"" + std::string(text) + "\");\n";
  FUZZ_CHECK(FindFirefoxPreference(line, "network.proxy.http") == std::string(text));
  const std::string after = "user_pref(\"network.proxy.http_port\", 8080);\n" + line;
  FUZZ_CHECK(FindFirefoxPreference(after, "network.proxy.http") == std::string(text));
}

// The host and port a value is written from: the input up to its first ":"
// or ";" as the host, its length as the port.
void CheckHostAndPort(std::string_view text) {
  const HostAndPort split = SplitHostPort(text);
  FUZZ_CHECK(!Contains(split.host, ":") && Contains(text, split.host));
  const HostAndPort server = ParseProxyServer(text);
  FUZZ_CHECK(!Contains(server.host, ":") && !Contains(server.host, ";") && Contains(text, server.host));

  const std::string host(text.substr(0, text.find_first_of(":;")));
  if (Contains(host, "http=")) return;
  const auto port = static_cast<std::uint16_t>(text.size());
  const std::string hostPort = host + ":" + std::to_string(port);
  const HostAndPort again = SplitHostPort(hostPort);
  FUZZ_CHECK(again.host == host && again.port == port);
  for (const std::string& value : {hostPort, "ftp=ftp.test:21;http=" + hostPort + ";https=s.test:443",
                                   "http=" + hostPort, host}) {
    const HostAndPort read = ParseProxyServer(value);
    FUZZ_CHECK(read.host == host && read.port == (value == host ? kDefaultProxyPort : port));
  }
}

bool IsDeviceName(std::string_view name) {
  const std::string_view base = name.substr(0, name.find('.'));
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (EqualsNoCase(base, device)) return true;
  }
  return base.size() == 4 && (StartsWithNoCase(base, "COM") || StartsWithNoCase(base, "LPT")) && base[3] >= '0' &&
         base[3] <= '9';
}

void CheckUrl(std::string_view url) {
  const std::string host = HostOfUrl(url);
  FUZZ_CHECK(!Contains(host, "/") && !Contains(host, ":") && Contains(url, host));
  const std::string plainHost(url.substr(0, url.find_first_of("/:")));
  FUZZ_CHECK(HostOfUrl("http://" + plainHost + ":8080/proxy.pac") == plainHost);
  FUZZ_CHECK(HostOfUrl("http://" + plainHost) == plainHost);

  const auto name = ScriptFileName(url);
  FUZZ_CHECK(name.has_value() == (url.find_last_of("/\\") != std::string_view::npos));
  if (!name || name->empty()) return;
  for (const char c : *name) {
    FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && !Contains("<>:\"/\\|?*", std::string_view(&c, 1)));
  }
  FUZZ_CHECK(!std::all_of(name->begin(), name->end(), [](char c) { return c == '.'; }));
  FUZZ_CHECK(!IsDeviceName(*name));
  IsFileUrl(url);
  BypassesSharedProxy(url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckScriptAnswer(text);
  CheckRebuiltAnswer(text);
  CheckPreferences(text);
  CheckHostAndPort(text);
  CheckUrl(text);
  if (size > kConnectionFlagsOffset) ConnectionFromFlags(data[kConnectionFlagsOffset]);
  return 0;
}
