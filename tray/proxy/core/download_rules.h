// The fixed rules of a script download: its status codes, its time-out, the
// size cap, the protocols it may use, and the texts it sends.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engb::detect {

// Download status codes. Any other value is libcurl's result code of the
// transfer.
enum DownloadStatus : std::uint16_t {
  kDownloadOk = 0,
  kDownloadNoHandles = 94,       // library handles could not be created
  kDownloadSetupFailed = 98,     // request set-up failed
  kDownloadSelectFailed = 99,
  kDownloadTimedOut = 100,       // the download's own time-out expired
  kDownloadHttpStatus = 101,     // the server answered with a status other than 200 or 206
  kDownloadFdsetFailed = 103,
  kDownloadFileNotOpened = 107,  // target file could not be opened
  kDownloadBusy = 108,           // a download is already running on this object
};

// Callers ask for a time-out of 0 ms, which would end a network download at
// its first wait; 0 stands for this default.
inline constexpr unsigned long kDefaultScriptTimeoutMs = 30000;
unsigned long ScriptTimeoutMs(unsigned long requestedMs);

// The longest script that is kept; a longer one fails the download.
inline constexpr std::size_t kMaxScriptBytes = 1024 * 1024;

// Protocols a script may come from, and the ones a redirect may lead to (a
// server must not be able to point the download at a local file).
inline constexpr char kScriptProtocols[] = "http,https,file";
inline constexpr char kScriptRedirectProtocols[] = "http,https";

inline constexpr char kScriptUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; .NET CLR 1.1.4322";
inline constexpr char kKeepAliveHeader[] = "Connection: Keep-Alive";
inline constexpr char kProxyKeepAliveHeader[] = "Proxy-Connection: Keep-Alive";

// 200 and 206 are the answers whose body is the script.
bool IsScriptHttpStatus(long status);

}  // namespace engb::detect
