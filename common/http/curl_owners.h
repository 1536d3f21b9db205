// Owners of libcurl's handles.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace engb {

// Deleters that let unique_ptr own libcurl's easy handles, multi handles and string lists;
// unique_ptr skips its deleter on null, so an empty owner frees nothing.
struct CurlEasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlMultiCleanup {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct CurlSlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

using unique_curl_easy = std::unique_ptr<CURL, CurlEasyCleanup>;
using unique_curl_multi = std::unique_ptr<CURLM, CurlMultiCleanup>;
using unique_curl_slist = std::unique_ptr<curl_slist, CurlSlistFree>;

}  // namespace engb
