// CSystemTray: one icon in the notification area, with the hidden window
// that receives the shell's notifications when no owner window is given, a
// context menu loaded from a menu resource, and re-adding when the shell
// restarts ("TaskbarCreated").
//
// Life: constructed empty (the icon record zeroed); Create registers the
// hidden window's class, creates the window and adds the icon; Remove and
// AddAgain take the icon away and bring it back; the destructor removes the
// icon and destroys the hidden window. Everything runs on the thread that
// created the window.
#pragma once

#include "common/win/unique_handle.h"

#include <windows.h>
#include <shellapi.h>

class CSystemTray {
 public:
  // The icon record's size: the layout up to and including guidItem, without
  // the balloon icon (952 bytes in a 32-bit program, 968 in a 64-bit one).
  static constexpr DWORD kIconRecordSize = FIELD_OFFSET(NOTIFYICONDATAW, hBalloonIcon);
  static constexpr UINT kIconId = 130;
  static constexpr UINT kCallbackMessage = WM_APP + 10;
  static constexpr wchar_t kHiddenWindowClass[] = L"TrayIconClass";

  CSystemTray();
  virtual ~CSystemTray();
  CSystemTray(const CSystemTray&) = delete;
  CSystemTray& operator=(const CSystemTray&) = delete;

  // Handles a notification of the icon (wParam: icon id, lParam: mouse
  // message): the context menu on a right click, the default command on a
  // double click. 1 when handled.
  virtual LRESULT HandleTrayNotification(WPARAM wParam, LPARAM lParam);
  // The popup menu to show, taken from the loaded menu resource.
  virtual HMENU PrepareMenu(HMENU menu);
  // The command a double click runs.
  virtual UINT GetDefaultCommand(HMENU popup);

  // Creates the hidden window and adds the icon; owner receives the icon's
  // notifications and the menu's commands (the hidden window when null).
  bool Create(HINSTANCE instance, HWND owner, const wchar_t* tooltip, HICON icon);
  // Takes the icon out of the notification area. False only when the shell
  // refused.
  bool Remove();
  // Adds the icon again (removing it first unless it is removed).
  bool AddAgain();
  // Removes the icon and destroys the hidden window.
  void Destroy();

  bool hidden() const { return hidden_; }
  bool removed() const { return removed_; }
  HWND hiddenWindow() const { return hiddenWindow_.get(); }
  const NOTIFYICONDATAW& record() const { return record_; }

 protected:
  HINSTANCE menuInstance() const { return instance_; }

 private:
  static LRESULT CALLBACK HiddenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnTaskbarCreated();
  HWND Target() const;
  bool Add(UINT flags);

  NOTIFYICONDATAW record_{};
  HINSTANCE instance_ = nullptr;
  engb::unique_hwnd hiddenWindow_;
  HWND target_ = nullptr;
  bool traySupported_ = false;
  bool hidden_ = false;
  bool removed_ = true;
  bool addPending_ = false;
  bool newerShell_ = false;
  UINT defaultItem_ = 0;
  bool defaultByPosition_ = true;
  UINT createFlags_ = 0;
};
