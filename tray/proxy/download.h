// CDownload: one proxy auto-configuration script downloaded into a file.
//
// A download runs on the calling thread over libcurl's easy and multi
// interfaces: http and https (with the installation's TLS trust and the
// shared proxy record, except for the local update mirror and the agent's
// web port) and file URLs. Redirects may lead to http and https only. The
// script may be at most 1 MiB long. A failed transfer is tried once more;
// a failed download leaves no file behind.
//
// One object per download, on the stack; it refuses a second Download while
// one runs (108). Nothing aborts a download half-way: the time-out bounds
// it.
#pragma once

#include "common/http/curl_owners.h"
#include "common/win/winsock_session.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

class CDownload {
 public:
  // timeoutMs bounds each network transfer (each of the two attempts): when
  // it has passed, the transfer ends with status 100 (kDownloadTimedOut).
  // Reading a file URL is not limited.
  explicit CDownload(unsigned long timeoutMs);
  ~CDownload();
  CDownload(const CDownload&) = delete;
  CDownload& operator=(const CDownload&) = delete;

  // Downloads url into targetFile, replacing it. Returns 0 or the failure's
  // status code (engb::detect::DownloadStatus, or libcurl's result code of
  // the transfer); after a failure targetFile does not exist.
  std::uint16_t Download(const wchar_t* targetFile, const char* url);

 private:
  struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  std::uint16_t Transfer(const char* url);
  std::uint16_t CreateEasyHandle(const char* url);
  std::uint16_t RunTransfer();
  bool OpenTarget(const wchar_t* targetFile);
  void ReleaseHandles();

  static size_t OnHeader(char* line, size_t size, size_t count, void* self);
  static size_t OnData(char* data, size_t size, size_t count, void* self);

  engb::WinsockSession winsock_;  // for libcurl's sockets
  unsigned long timeoutMs_;
  std::unique_ptr<std::FILE, FileClose> file_;
  engb::unique_curl_easy easy_;
  engb::unique_curl_multi multi_;
  long httpStatus_ = 0;
  bool fileUrl_ = false;
  std::size_t written_ = 0;
  std::atomic<bool> busy_{false};
  engb::unique_curl_slist headerList_;
};
