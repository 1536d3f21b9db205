// Helpers of the tray UI tests: driving windows as a user does (real mouse
// input, the thread's message loop), reading back what they show (pixels,
// sizes, texts) and saving screenshots under build/win/screenshots.
#pragma once

#include "tests/support/win_test_support.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace engb::test::ui {

// Runs the calling thread's message loop until done() is true or timeoutMs
// have passed; true when done. done() is asked before and after each
// message.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000);
// Runs the message loop for ms.
void PumpFor(DWORD ms);

RECT WindowRect(HWND window);
SIZE WindowSize(HWND window);
// A point of a window's client area in screen coordinates.
POINT ClientToScreenPoint(HWND window, int x, int y);
// The centre of a window, or of a dialog's control, in screen coordinates.
POINT WindowCentre(HWND window);
POINT ControlCentre(HWND dialog, int controlId);

// Real mouse input (SendInput): the cursor moves to point, buttons go down
// and up where the cursor is.
bool MoveMouseTo(POINT point);
void PressLeft();
void ReleaseLeft();
void ClickLeftAt(POINT point);
void ClickRightAt(POINT point);
// Real keyboard input: key (a virtual-key code) goes down or up.
void SendKey(WORD key, bool down);

// The colour shown at (x, y) of window's client area.
COLORREF PixelAt(HWND window, int x, int y);
// True when the colours differ by at most tolerance in each channel.
bool ColourNear(COLORREF a, COLORREF b, int tolerance);
// How many pixels of the client rectangle area (inclusive left/top) have
// colour (within tolerance).
int CountPixels(HWND window, const RECT& area, COLORREF colour, int tolerance);

// A resource library of the build (a path below BinDir(), such as
// "resources\\de-DE\\Uitext.dll.mui") loaded as data, and one of its strings
// (empty when it has none).
unique_hmodule OpenResourceLibrary(const std::wstring& file);
std::wstring LoadText(HMODULE module, UINT id);

// The font a control draws its text with.
struct FontInfo {
  LONG height = 0;
  LONG weight = 0;
  std::wstring face;
};
FontInfo FontOf(HWND control);

// The size the control's text needs, wrapped at the control's width when
// wrap is set, with font (null: the control's own font).
SIZE NeededSize(HWND control, bool wrap, HFONT font = nullptr);

// True when the control's font is drawn with a proportional face ("iiii" is
// narrower than "WWWW").
bool Proportional(HWND control);

// points in pixels at the resolution of window's device context.
int PointsToPixels(HWND window, int points);

// What a user would see cut off or piled up in a dialog, one description
// each: a visible control that overlaps another or reaches outside the
// client area, and a text that does not fit its control (static texts,
// wrapped unless they are single-line; check boxes beside their box; flat
// push buttons in the flat painter's font; list view column titles and
// cells). Empty when the dialog shows everything.
std::vector<std::wstring> LayoutFaults(HWND dialog);

// Saves what the screen shows of window as build/win/screenshots/<name>.png.
// True when the file was written.
bool SaveScreenshot(HWND window, const std::wstring& name);

// The calling thread's top-level windows whose class name starts with prefix.
std::vector<HWND> ThreadWindows(const std::wstring& classPrefix);
// The visible top-level windows of another process whose class name starts
// with prefix, in z-order (none for process 0).
std::vector<HWND> ProcessWindows(DWORD process, const std::wstring& classPrefix);
// Waits for a visible dialog of process and then (up to 3 s) for it to become
// the active window, so that keys reach it; null when none showed in time.
HWND WaitForDialogOf(DWORD process, DWORD timeoutMs = 20000);
// True once process shows no dialog any more.
bool WaitForNoDialogOf(DWORD process, DWORD timeoutMs = 10000);
std::wstring ClassOf(HWND window);
std::wstring TextOf(HWND window);

// A hidden top-level window, the owner of dialogs and popups in the tests
// (the tray's main window plays this part in the program).
class OwnerWindow {
 public:
  OwnerWindow();
  ~OwnerWindow();
  OwnerWindow(const OwnerWindow&) = delete;
  OwnerWindow& operator=(const OwnerWindow&) = delete;
  HWND get() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// Runs action on a thread of its own as soon as a visible dialog owned by
// owner appears, while the test's thread sits in the dialog's modal loop.
// The action must end the dialog (or leave it to the test); when it throws
// or the dialog never appears, the dialog is ended with IDABORT.
class ModalDriver {
 public:
  ModalDriver(HWND owner, std::function<void(HWND dialog)> action, DWORD timeoutMs = 20000);
  ~ModalDriver();
  ModalDriver(const ModalDriver&) = delete;
  ModalDriver& operator=(const ModalDriver&) = delete;
  bool ran() const { return ran_; }

 private:
  std::atomic<bool> ran_{false};
  std::thread thread_;
};

// The images the dialogs and popups load: the current directory becomes
// folder (which holds images\<brand>\...) and the utility library's images
// folder setting points at folder\images, both for the life of the object.
class SkinEnvironment {
 public:
  explicit SkinEnvironment(const std::wstring& folder = BinDir());
  ~SkinEnvironment();
  SkinEnvironment(const SkinEnvironment&) = delete;
  SkinEnvironment& operator=(const SkinEnvironment&) = delete;

 private:
  std::wstring savedDirectory_;
  ScopedHklmValue imagesFolder_;
};

}  // namespace engb::test::ui
