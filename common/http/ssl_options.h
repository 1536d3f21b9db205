// TLS settings of every HTTP client connection.
//
// Peer certificate and host name are checked unless the connection is told
// to ignore unknown certificate authorities. The trusted authorities are the
// optional CA file of the installation plus the certificates of the Windows
// system stores "CA", "ROOT" and "AUTHROOT", which an SSL context callback
// adds to each TLS context libcurl creates (see TrustedCertStoreProvider).
#pragma once

#include <curl/curl.h>

#include <string>

// Sets the TLS options of a new connection handle. caFile and crlFile may be
// empty (then not set). Returns the first failing libcurl result among the
// verification options and the context callback, CURLE_OK when all are set;
// a CA file that libcurl refuses is only logged.
CURLcode SetCurlSslOptions(CURL* curl, const std::string& caFile, const std::string& crlFile,
                           bool ignoreUnknownCA);

// SetCurlSslOptions with the installation's CA bundle and CRL as the utility
// library names them (CFilePaths::GetCAandCRLfilePaths); when the bundle is
// not there, neither file is used.
CURLcode SetInstallationSslOptions(CURL* curl, bool ignoreUnknownCA);
