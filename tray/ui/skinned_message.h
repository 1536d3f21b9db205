// The skinned message dialog (dialog 168 of the resource module): the
// product name as heading, one localized message and an OK button, on the
// skin "MessageBoxBackground.bmp". Without a resource module the message
// comes from the program's own string table in a plain message box.
#pragma once

#include <windows.h>

namespace engb::tray::ui {

// Shows string stringId over owner and returns when the user has closed it:
// IDOK, or the message box's result; -1 when the dialog could not be shown
// (or, without a resource module, the program has no such string).
// languageId: the message box's language (0: the thread's).
INT_PTR ShowSkinnedMessage(HMODULE resourceModule, HWND owner, UINT stringId, LANGID languageId);

}  // namespace engb::tray::ui
