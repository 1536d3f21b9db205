/*
 * Runs curl_global_init under a lock until it succeeds once, then only reports success.
 */
#include "common/http/curl_global.h"

#include <curl/curl.h>

#include <mutex>

bool EnsureCurlGlobalInit() {
  static std::mutex lock;
  static bool done = false;
  std::lock_guard<std::mutex> guard(lock);
  if (!done) done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return done;
}
