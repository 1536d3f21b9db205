// Fixed texts of the HTTP client: request headers, error texts and log
// formats. They are part of the behaviour (callers compare error texts,
// support reads the log), so each lives here once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engb::http {

// Request headers. The two empty ones suppress libcurl's defaults
// "Accept: */*" and "Expect: 100-continue"; the block after them is split
// into lines at CR and LF.
inline constexpr char kNoAcceptHeader[] = "Accept:";
inline constexpr char kNoExpectHeader[] = "Expect:";
inline constexpr char kRequestHeaderBlock[] = "Content-Type: text/xml; charset=UTF-8\r\n";

// Steps of creating a connection handle whose failure is reported.
inline constexpr char kStepUrl[] = "curl_easy_setopt(CURLOPT_URL)";
inline constexpr char kStepSslOptions[] = "SetCurlSslOptions(SetCurlSslOptions)";
inline constexpr char kStepFollowLocation[] = "curl_easy_setopt(CURLOPT_FOLLOWLOCATION)";
inline constexpr char kStepConnectOnly[] = "curl_easy_setopt(CURLOPT_CONNECT_ONLY)";
inline constexpr char kStepWaitForConnect[] = "WaitForConnect";

// Log formats.
inline constexpr char kStepFailedFormat[] = "CInetHttp > %s failed - %d";
inline constexpr char kConnectFailedFormat[] = "CInetHttp > %s failed - %d (%s)";
inline constexpr char kFdsetFailedFormat[] = "curl_multi_fdset() failed, code %d.\n";
inline constexpr char kSendRequestFailedFormat[] = "FAILED CInetHttp::SendRequest(%s, %s);";
inline constexpr char kErrorTextFormat[] = "m_szError = %s";

// Error texts of a request.
inline constexpr char kNotConnected[] = "Not Connected";
inline constexpr char kAborting[] = "Aborting...";
inline constexpr char kFailedToRead[] = "Failed to read";

// Longest failure text kept for a step that failed (without terminator).
inline constexpr std::size_t kMaxFailureText = 254;

// "CInetHttp > <step> failed - <code>", cut to kMaxFailureText characters.
std::string StepFailureText(std::string_view step, int code);

// Every header line a request carries, in the order they are added.
std::vector<std::string> RequestHeaderLines();

// The non-empty lines of a block, split at CR and LF.
std::vector<std::string> SplitLines(std::string_view block);

}  // namespace engb::http
