/*
 * Fetches one proxy script into a file, driving a libcurl easy handle through a multi handle so
 * that the calling thread can wait with its own deadline. Download opens the target and Transfer
 * sets up the request; RunTransfer then alternates waiting and curl_multi_perform, during which
 * libcurl calls OnHeader and OnData. The callbacks reach the object through their self pointer and
 * share file_, written_ and httpStatus_ with it. A failed attempt is repeated once with an emptied
 * file, on the same easy handle if that was set up.
 */
#include "tray/proxy/download.h"

#include "common/http/curl_global.h"
#include "common/http/multi_wait.h"
#include "common/http/ssl_options.h"
#include "common/proxy_config.h"
#include "tray/proxy/core/download_rules.h"
#include "tray/proxy/core/url_text.h"

using namespace engb::detect;

CDownload::CDownload(unsigned long timeoutMs) : timeoutMs_(timeoutMs) {}

// Runs before any member is destroyed, so the easy handle is gone before headerList_, which it may
// point to, and before winsock_.
CDownload::~CDownload() { ReleaseHandles(); }

void CDownload::ReleaseHandles() {
  // The easy handle must leave the multi handle before either is freed.
  if (multi_ && easy_) curl_multi_remove_handle(multi_.get(), easy_.get());
  multi_.reset();
  easy_.reset();
}

bool CDownload::OpenTarget(const wchar_t* targetFile) {
  // Append mode does not empty an existing file, so Download deletes the target first; written_
  // restarts because the size limit counts per attempt.
  file_.reset(::_wfopen(targetFile, L"ab"));
  written_ = 0;
  return static_cast<bool>(file_);
}

std::uint16_t CDownload::Download(const wchar_t* targetFile, const char* url) {
  if (busy_.exchange(true)) return kDownloadBusy;

  ::DeleteFileW(targetFile);
  std::uint16_t status = kDownloadFileNotOpened;
  if (OpenTarget(targetFile)) {
    status = Transfer(url);
    // Any failure gets the second attempt, a time-out too, so a limit of 30000 ms can add up to
    // about 60 s. The file is closed before it is deleted, because Windows refuses to delete it
    // while the C runtime holds it open.
    if (status != kDownloadOk) {
      file_.reset();
      ::DeleteFileW(targetFile);
      status = OpenTarget(targetFile) ? Transfer(url) : static_cast<std::uint16_t>(kDownloadFileNotOpened);
    }
  }
  file_.reset();  // flushes what was written
  ReleaseHandles();
  if (status != kDownloadOk) ::DeleteFileW(targetFile);

  busy_ = false;
  return status;
}

std::uint16_t CDownload::CreateEasyHandle(const char* url) {
  if (!EnsureCurlGlobalInit()) return kDownloadNoHandles;
  easy_.reset(curl_easy_init());
  if (!easy_) return kDownloadNoHandles;

  CURL* curl = easy_.get();
  bool ok = curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kScriptProtocols) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kScriptRedirectProtocols) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxScriptBytes)) ==
                CURLE_OK;
  if (ok) {
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // cookies in memory only
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kScriptUserAgent);
    ok = SetInstallationSslOptions(curl, false) == CURLE_OK;
  }
  if (ok) {
    // The local mirror and agent are reached directly: no proxy at all, also
    // none from the environment.
    ok = (BypassesSharedProxy(url) ? curl_easy_setopt(curl, CURLOPT_PROXY, "")
                                   : ProcessProxyConfig().ApplyProxy(curl)) == CURLE_OK;
  }
  // Transfer takes a non-null easy_ as fully configured, so a handle with missing limits must not
  // survive.
  if (!ok) {
    ReleaseHandles();
    return kDownloadNoHandles;
  }
  return kDownloadOk;
}

std::uint16_t CDownload::Transfer(const char* url) {
  if (!easy_) {
    const std::uint16_t created = CreateEasyHandle(url);
    if (created != kDownloadOk) return created;
  }
  CURL* curl = easy_.get();
  fileUrl_ = IsFileUrl(url);
  httpStatus_ = fileUrl_ ? 200 : 0;  // a file has no HTTP status of its own

  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CDownload::OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CDownload::OnData);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl, CURLOPT_RANGE, nullptr);

  if (!multi_) multi_.reset(curl_multi_init());
  if (!multi_) return kDownloadNoHandles;
  // On the second attempt the handle may still be attached from the first, and
  // curl_multi_add_handle refuses an attached handle.
  curl_multi_remove_handle(multi_.get(), curl);

  curl_slist* list = curl_slist_append(nullptr, kKeepAliveHeader);
  curl_slist* longer = list != nullptr ? curl_slist_append(list, kProxyKeepAliveHeader) : nullptr;
  // A failed append returns null and leaves the old list intact, so the first node is still owned
  // and freed here. libcurl does not copy the list; it has to live until RunTransfer returns.
  headerList_.reset(longer != nullptr ? longer : list);
  if (longer == nullptr || curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList_.get()) != CURLE_OK ||
      curl_easy_setopt(curl, CURLOPT_URL, url) != CURLE_OK ||
      curl_multi_add_handle(multi_.get(), curl) != CURLM_OK) {
    headerList_.reset();
    return kDownloadSetupFailed;
  }

  const std::uint16_t status = RunTransfer();
  // Detached before it is freed, since the easy handle may serve another attempt.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  headerList_.reset();
  return status;
}

std::uint16_t CDownload::RunTransfer() {
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs_;
  std::uint16_t status = kDownloadOk;
  int running = 1;
  while (status == kDownloadOk && running > 0) {
    // The time-out bounds the whole network transfer, so that a server that
    // sends slowly cannot hold the caller either. A file URL has no socket
    // to wait on and is not limited.
    const ULONGLONG now = ::GetTickCount64();
    const unsigned long left = now < deadline ? static_cast<unsigned long>(deadline - now) : 0;
    long libcurlWait = -1;
    curl_multi_timeout(multi_.get(), &libcurlWait);
    // The shorter of the two waits is used, and ownTimeOut remembers whose it was. With 500 ms
    // left and a libcurl timer of 200 ms, the wait is 200 and its end only lets curl_multi_perform
    // serve that timer; with a timer of 1000 ms, or none (-1), the wait is 500 and its end is the
    // time-out.
    const bool ownTimeOut = libcurlWait < 0 || static_cast<unsigned long>(libcurlWait) > left;
    const unsigned long wait = ownTimeOut ? left : static_cast<unsigned long>(libcurlWait);

    switch (WaitOnMulti(multi_.get(), INVALID_SOCKET, wait)) {
      case MultiWait::FdsetFailed: status = kDownloadFdsetFailed; break;
      case MultiWait::Failed: status = kDownloadSelectFailed; break;
      case MultiWait::TimedOut:
        if (ownTimeOut) status = kDownloadTimedOut;
        break;
      case MultiWait::Ready:
        // Steady traffic can make every wait return Ready, so the deadline is checked here as
        // well.
        if (left == 0) status = kDownloadTimedOut;
        break;
      case MultiWait::NoSocket: break;
    }
    if (status != kDownloadOk) break;
    const CURLMcode performed = curl_multi_perform(multi_.get(), &running);
    if (performed != CURLM_OK) return static_cast<std::uint16_t>(performed);
  }
  if (status != kDownloadOk || running > 0) return status;

  int left = 0;
  while (const CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    if (message->data.result != CURLE_OK) return static_cast<std::uint16_t>(message->data.result);
    return IsScriptHttpStatus(httpStatus_) ? kDownloadOk : kDownloadHttpStatus;
  }
  return IsScriptHttpStatus(httpStatus_) ? kDownloadOk : kDownloadHttpStatus;
}

// The callbacks run inside libcurl's C code: nothing may be thrown through
// it. Taking fewer bytes than offered makes libcurl end the transfer.
size_t CDownload::OnHeader(char* line, size_t size, size_t count, void* self) {
  auto* download = static_cast<CDownload*>(self);
  long code = 0;
  // Every response (also one that redirects) starts with its status line;
  // the last one counts.
  if (!download->fileUrl_ && curl_easy_getinfo(download->easy_.get(), CURLINFO_RESPONSE_CODE, &code) == CURLE_OK) {
    download->httpStatus_ = code;
  }
  return size * count;
}

size_t CDownload::OnData(char* data, size_t size, size_t count, void* self) {
  auto* download = static_cast<CDownload*>(self);
  const size_t bytes = size * count;
  if (bytes == 0) return 0;
  if (!download->file_) return bytes;
  // The body of an error page is read and dropped; the status fails the
  // download afterwards.
  if (!IsScriptHttpStatus(download->httpStatus_)) return bytes;
  // The whole block is refused: at 1,048,000 bytes written, 1,000 more would pass 1 MiB
  // (1,048,576), and the 0 returned makes libcurl fail the transfer.
  if (download->written_ + bytes > kMaxScriptBytes) return 0;
  const size_t written = std::fwrite(data, 1, bytes, download->file_.get());
  download->written_ += written;
  // A short write, as on a full disk, returns less than bytes and fails the transfer too.
  return written;
}
