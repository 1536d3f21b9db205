/*
 * Runs one HTTP exchange and keeps its whole response in memory. Get and Post both go through
 * Send, which checks the connection and the abort flag, sends the request and leaves the reading
 * to ReadResponse. That collects chunks in raw_, and response_ then points into raw_ or, for gzip,
 * into decoded_, so a response lasts only until the next request.
 */
#include "common/http/http_request.h"

#include "common/core/http_text.h"
#include "common/core/response_headers.h"
#include "common/logging.h"
#include "common/outside/gzipkit.h"

#include <exception>

using namespace engb::http;

HRESULT HttpRequest::Get(const char* path) { return Send("GET", path, nullptr, 0); }

HRESULT HttpRequest::Post(const char* path, const char* body, std::size_t length) {
  return Send("POST", path, body, length);
}

HRESULT HttpRequest::Send(const char* verb, const char* path, const char* body, std::size_t length) try {
  error_.clear();
  response_ = nullptr;
  responseLength_ = 0;
  if (!http_.IsOpen()) {
    error_ = kNotConnected;
    return E_FAIL;
  }
  if (Aborted()) {
    error_ = kAborting;
    return E_FAIL;
  }
  if (!http_.SendRequest(verb, path, body, length)) {
    LogMessage(kSendRequestFailedFormat, verb, path != nullptr ? path : "");
    error_ = http_.ErrorText();
    LogMessage(kErrorTextFormat, error_.c_str());
    return E_FAIL;
  }
  if (Aborted()) {
    error_ = kAborting;
    return E_FAIL;
  }
  return ReadResponse() ? S_OK : E_FAIL;
} catch (const std::exception&) {
  return E_FAIL;
}

bool HttpRequest::ReadResponse() try {
  raw_ = ResponseBuffer();
  int state = 1;
  while (!Aborted() && state == 1) {
    char* end = raw_.PrepareChunk();
    std::size_t delivered = 0;
    state = http_.ReadChunk(end, &delivered);
    raw_.Commit(delivered);
  }
  // An abort leaves the loop with state still 1, so it ends here like a read error; only 0 means a
  // complete response.
  if (state != 0) {
    error_ = kFailedToRead;
    return false;
  }
  raw_.Terminate();

  if (IsGzipEncoding(http_.ContentEncoding())) {
    responseLength_ = decoded_.Decode(&GzipDecode, reinterpret_cast<const unsigned char*>(raw_.data()), raw_.size());
    response_ = decoded_.data();
  } else {
    responseLength_ = raw_.size();
    response_ = raw_.data();
  }
  return true;
} catch (const std::exception&) {  // out of memory for the response
  // The pointer may already refer to a buffer that was not finished, so it is dropped with the
  // length.
  error_ = kFailedToRead;
  response_ = nullptr;
  responseLength_ = 0;
  return false;
}
