/*
 * Translates between proxy notations: ParsePacAnswer reduces a script answer to one typed proxy,
 * and PacAnswerFromProxyList writes a proxy list in the form of such an answer, so the first can
 * read what the second produces. Both work on their arguments alone.
 */
#include "tray/proxy/core/pac_answer.h"

#include "common/core/ascii_text.h"
#include "tray/proxy/core/host_port.h"

#include <string>
#include <utility>

namespace engb::detect {

namespace {

constexpr std::string_view kDirect = "DIRECT";
constexpr std::string_view kProxy = "PROXY";
constexpr std::string_view kSocks = "SOCKS";
constexpr std::string_view kSocksPrefix = "socks=";

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

PROXY_DETECTOR_ERROR ParsePacAnswer(std::string_view answer, ProxyDetectionResult& result) {
  if (StartsWithNoCase(answer, kDirect)) {
    result.type = kTypeDirect;
    return kDetectOk;
  }
  std::int32_t type;
  if (StartsWithNoCase(answer, kProxy)) {
    type = kTypeHttp;
  } else if (StartsWithNoCase(answer, kSocks)) {
    type = kTypeSocks;
  } else {
    return kDetectUnexpectedAnswer;
  }
  // Only the first entry counts: a later entry's port must not complete a
  // first entry that has none.
  const std::string_view entry = answer.substr(0, answer.find(';'));
  const std::size_t blank = entry.find(' ');
  const std::size_t colon = entry.find(':');
  // The blank has to come before the colon: "PROXY a:80" passes, "PROXY:80 a" does not. The checks
  // finish before the first write to result, which is what keeps it untouched on failure.
  if (blank == std::string_view::npos || colon == std::string_view::npos || colon < blank) {
    return kDetectUnexpectedAnswer;
  }
  // The cut is made at the first blank, so Trim removes further ones: "PROXY   a:80" still gives
  // host "a" and port 80.
  HostAndPort proxy = SplitHostPort(Trim(entry.substr(blank + 1)));
  result.type = type;
  result.host = std::move(proxy.host);
  result.port = proxy.port;
  return kDetectOk;
}

std::string PacAnswerFromProxyList(unsigned long accessType, std::string_view proxyList) {
  std::string answer;
  if (accessType != kWinHttpNoProxy) {
    std::size_t start = 0;
    while (start < proxyList.size()) {
      std::size_t end = proxyList.find_first_of("; ", start);
      if (end == std::string_view::npos) end = proxyList.size();
      std::string_view entry = proxyList.substr(start, end - start);
      // Advancing before the checks lets each continue below move on to the next entry instead of
      // looping on the same one. "a:80; b:81" has an empty entry between ";" and the blank.
      start = end + 1;
      if (entry.empty()) continue;
      // Tested before the prefix is removed, because the removal erases the mark of a SOCKS entry.
      const bool socks = StartsWithNoCase(entry, kSocksPrefix);
      const std::size_t scheme = entry.find("://");
      if (scheme != std::string_view::npos) {
        entry.remove_prefix(scheme + 3);
      } else if (const std::size_t equals = entry.find('='); equals != std::string_view::npos) {
        entry.remove_prefix(equals + 1);
      }
      if (entry.empty()) continue;
      if (!answer.empty()) answer += "; ";
      answer += socks ? kSocks : kProxy;
      answer += ' ';
      answer += entry;
    }
  }
  // A list holding nothing but separators or bare prefixes also ends as "DIRECT".
  return answer.empty() ? std::string(kDirect) : answer;
}

}  // namespace engb::detect
