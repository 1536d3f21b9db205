// CDlgBaseStyle: the base of the tray's light modal dialogs (the restart
// countdown and the upgrade prompt). A derived dialog supplies
// OnInitDialog and OnCommand and may override the other handlers; DoModal
// runs a dialog template of the resource module with DialogProc, which
// centres the dialog on the desktop, paints owner-drawn buttons as light
// rounded buttons, and gives static texts dark text on white ("own colours",
// on by default).
//
// The object lives on the caller's stack for the duration of DoModal. Its
// white brush and the dialog's icons (SetDialogIcons) are deleted when the
// dialog is destroyed, or by the destructor.
#pragma once

#include "common/win/unique_handle.h"

#include <windows.h>

namespace engb::tray::ui {

class CDlgBaseStyle {
 public:
  CDlgBaseStyle(HMODULE resourceModule, LANGID languageId);
  CDlgBaseStyle(const CDlgBaseStyle&) = delete;
  CDlgBaseStyle& operator=(const CDlgBaseStyle&) = delete;

  // Handlers, in their fixed order.
  virtual BOOL OnInitDialog(HWND dialog, WPARAM wParam, LPARAM lParam) = 0;
  virtual INT_PTR OnCommand(HWND dialog, WPARAM wParam, LPARAM lParam) = 0;
  virtual INT_PTR OnDestroy();                      // 0
  virtual INT_PTR OnPaint(HWND dialog);             // validates, 0
  virtual INT_PTR OnShowWindow(HWND dialog, WPARAM wParam);  // 1
  virtual void OnTimer(HWND dialog, UINT_PTR timerId);        // nothing
  virtual ~CDlgBaseStyle();

  // Runs dialog dialogId of the resource module modally over owner; the
  // dialog's result, or -1 when it could not be created.
  INT_PTR DoModal(UINT dialogId, HWND owner);

  // Loads iconFile as a 32 x 32 and a 16 x 16 icon and makes them the
  // dialog's large and small icons. True when both loaded.
  bool SetDialogIcons(HWND dialog, const wchar_t* iconFile);

  // The dialog procedure; lParam of WM_INITDIALOG is the object.
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  HMODULE resourceModule() const { return m_resourceModule; }
  LANGID languageId() const { return m_languageId; }
  void SetOwnColours(bool on) { m_ownColours = on; }

 private:
  void ReleaseBrushAndIcons();
  INT_PTR OnControlColour(HDC dc);

  unique_gdi<HBRUSH> m_staticBrush;
  unique_hicon m_largeIcon;
  unique_hicon m_smallIcon;
  HMODULE m_resourceModule;
  LANGID m_languageId;
  bool m_ownColours = true;
};

// Paints an owner-drawn push button of a CDlgBaseStyle dialog: a light
// rounded rectangle with its text in dark Tahoma.
void PaintLightButton(const DRAWITEMSTRUCT& item);

}  // namespace engb::tray::ui
