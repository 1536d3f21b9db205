// Process-level duties of the library:
//  - it stays loaded until the process ends, so that context ids stay unique
//    for the whole process even when a caller unloads and loads it again
//    (the context table lives in this image), and OpenSSL, linked in
//    statically, is cleaned up once, at process exit;
//  - OpenSSL's per-thread state is released by every thread that leaves,
//    since no other module does it for a static OpenSSL.
#include <windows.h>

#include <openssl/crypto.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    HMODULE self = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                              reinterpret_cast<LPCWSTR>(&DllMain), &self)) {
      return FALSE;
    }
  } else if (reason == DLL_THREAD_DETACH) {
    OPENSSL_thread_stop();
  }
  return TRUE;
}
