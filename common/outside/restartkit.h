// Restartkit.dll, the safe-restart library: its only export (ordinal 1,
// linked by ordinal) answers whether a restart may be requested at once; only
// whether the answer is zero matters to the service.
#pragma once

#ifdef RESTARTKIT_BUILD
#define RESTARTKIT_API __declspec(dllexport)
#else
#define RESTARTKIT_API __declspec(dllimport)
#endif

extern "C" RESTARTKIT_API int SafeRestartQuery(int reserved);
