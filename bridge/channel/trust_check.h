// Whether a connecting process may use the channel: it must run elevated and
// its image file must be one the antivirus product's utility library trusts.
// Every rejection reason is logged.
#pragma once

#include <windows.h>

bool IsTrustedProcess(DWORD processId);
