// libcurl's global initialisation, once per process for every user of the
// library (the HTTP client and the tray's script downloads).
#pragma once

// Runs curl_global_init the first time it is called; a failed attempt is
// retried at the next call. True once libcurl is initialised.
bool EnsureCurlGlobalInit();
