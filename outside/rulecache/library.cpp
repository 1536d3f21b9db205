// Rulecache.dll stand-in. The tray loads the library at start-up and frees it
// at shutdown, and calls nothing in it; the stand-in is a library that loads.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) ::DisableThreadLibraryCalls(instance);
  return TRUE;
}
