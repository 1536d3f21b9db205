// Helpers of the tests of the tray's countdown dialogs, about box and
// online-backup dialog in this process: the resource library of one
// language as the process's resource module, a stand-in for the tray's main
// window that owns the dialogs and runs work on its thread while a dialog's
// modal loop runs there, a clock the test sets, typing, and reading back
// what the dialogs show.
#pragma once

#include "tests/tray_ui/ui_test_support.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engb::test::dialogs {

// The resource libraries the tests show the dialogs in, with the name their
// screenshots carry.
struct Language {
  const wchar_t* library;  // relative to the test binaries' folder
  const wchar_t* name;     // "en-US", "de-DE"
};
inline constexpr Language kEnglish{L"resources\\en-US\\Uitext.dll.mui", L"en-US"};
inline constexpr Language kGerman{L"resources\\de-DE\\Uitext.dll.mui", L"de-DE"};
inline constexpr Language kLanguages[] = {kEnglish, kGerman};

// One language's resource library as the process's resource module for the
// life of the object.
class ResourceLanguage {
 public:
  explicit ResourceLanguage(const Language& language);
  ~ResourceLanguage();
  ResourceLanguage(const ResourceLanguage&) = delete;
  ResourceLanguage& operator=(const ResourceLanguage&) = delete;

  HMODULE module() const;
  std::wstring Text(UINT id) const;  // a string of the library, empty when missing
};

// A hidden top-level window of the test's thread in the tray main window's
// place. RunOnItsThread, called from another thread, runs work on the
// window's thread (also while that thread sits in a dialog's modal loop) and
// returns when it is done.
class MainWindowStandIn {
 public:
  MainWindowStandIn();
  ~MainWindowStandIn();
  MainWindowStandIn(const MainWindowStandIn&) = delete;
  MainWindowStandIn& operator=(const MainWindowStandIn&) = delete;

  HWND get() const { return window_; }
  void RunOnItsThread(const std::function<void()>& work) const;

 private:
  HWND window_ = nullptr;
};

// Seconds since 1970 as the test sets them, for the countdowns.
class TestClock {
 public:
  explicit TestClock(std::int64_t start) : now_(start) {}
  std::function<std::int64_t()> clock() {
    return [this] { return now_.load(); };
  }
  void Set(std::int64_t now) { now_ = now; }
  std::int64_t now() const { return now_.load(); }

 private:
  std::atomic<std::int64_t> now_;
};

// Runs show, which shows a modal dialog over owner on this thread, while
// action drives that dialog from a thread of its own (see ui::ModalDriver),
// and returns when both have finished: true when the dialog appeared and
// action ran. Whatever action found out can be read once this returns.
bool DriveDialog(HWND owner, const std::function<void(HWND dialog)>& action, const std::function<void()>& show);

// Types text into the control that has the keyboard focus (Unicode key
// input, one key press per character).
void TypeText(const std::wstring& text);
// Presses and releases a key.
void PressKey(WORD key);

// The visible dialogs that owner owns.
std::vector<HWND> OwnedDialogs(HWND owner);

// The text of a dialog's control.
std::wstring ControlText(HWND dialog, int id);

// True when the control's text fits inside it in the control's font
// (wrapped at its width when wrap is set).
bool TextFits(HWND control, bool wrap);

// How many pixels of the control differ from the colour at its top-left
// corner: something is drawn there.
int DrawnPixels(HWND control);

}  // namespace engb::test::dialogs
