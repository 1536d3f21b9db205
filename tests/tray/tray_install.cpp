/*
 * Sets up a tray installation for a test, starts the program in it, and looks from outside at what
 * appears on the desktop. Construction stages the files and publishes the path of the antivirus
 * program, which can then be put in place or removed between starts. After a start the tests poll:
 * first for the main window, then for two connections in both cmsim's journal and the
 * installation's log. The icon helpers use no interface of the shell; they work out square slots
 * from the right edge of the taskbar and read the screen's pixels.
 */
#include "tests/tray/tray_install.h"

#include "tests/support/screenshot.h"

#include <algorithm>

namespace engb::test {
namespace {

// Serves as both the class name and the title in the window searches below, so a window must match
// in both to count as the tray's.
constexpr wchar_t kTrayClass[] = L"_TLVN_TRAY_";

// Wine's shell draws the icons of the notification area into its taskbar,
// right-aligned, one square slot each: the small icon size with a border of
// 2 pixels on every side.
int IconSlotSize() { return ::GetSystemMetrics(SM_CXSMICON) + 4; }

// Fills *rect, in screen coordinates, when it returns a window. The visibility test comes before
// the rectangle is read, so a hidden taskbar counts as none and leaves *rect as the caller set it.
HWND VisibleTaskbar(RECT* rect) {
  const HWND taskbar = ::FindWindowW(L"Shell_TrayWnd", nullptr);
  if (taskbar == nullptr || !::IsWindowVisible(taskbar) || !::GetWindowRect(taskbar, rect)) return nullptr;
  return taskbar;
}

}  // namespace

std::vector<std::wstring> TrayFiles(bool withResources) {
  std::vector<std::wstring> files = {L"Deskwatch.exe", L"Corekit.dll", L"Rulestore.dll", L"Gzipkit.dll",
                                     L"Pipelink.dll",  L"Rulecache.dll", L"Webfilter.dll", L"Rept.dll", L"Desktop.ico",
                                     L"images\\traynote_bkg.jpg", L"images\\0\\close.bmp", L"images\\0\\MessageBoxBackground.bmp",
                                     L"images\\0\\traynote_about_bkg_nt.bmp", L"images\\0\\Remote_IT.bmp",
                                     L"images\\0\\RemoteIT_Consent_bkgnd.bmp", L"images\\0\\Open_OLB.bmp"};
  // Without these the installation has neither the string library nor its two language files.
  if (withResources) {
    files.push_back(L"resources\\Uitext.dll");
    files.push_back(L"resources\\en-US\\Uitext.dll.mui");
    files.push_back(L"resources\\de-DE\\Uitext.dll.mui");
  }
  return files;
}

// avUi_ is built from staged_, which works because staged_ is declared first in the class. The
// setting AvUiExe names the path from the start, though the last step makes sure no program lies
// there yet.
TrayInstall::TrayInstall(const std::wstring& name, bool withResources)
    : staged_(name, TrayFiles(withResources)), avUi_(staged_.Path(L"AvUi.exe")) {
  staged_.Set(L"AvUiExe", avUi_);
  SetAntivirusUi(false);
}

// FALSE lets the copy replace one that is already there. Removal deletes the log too, so starts
// recorded earlier are not counted after the program is put back; deleting a file that does not
// exist merely fails.
void TrayInstall::SetAntivirusUi(bool present) {
  if (present) {
    ::CopyFileW((BinDir() + L"startrecorder.exe").c_str(), avUi_.c_str(), FALSE);
  } else {
    ::DeleteFileW(avUi_.c_str());
    ::DeleteFileW((avUi_ + L".log").c_str());
  }
}

std::vector<std::string> TrayInstall::AntivirusUiStarts() const { return Lines(ReadFile(avUi_ + L".log")); }

std::unique_ptr<Child> TrayInstall::Start(const std::wstring& arguments) {
  return std::make_unique<Child>(staged_.Path(L"Deskwatch.exe"), arguments, staged_.dir());
}

// Stops at the first thing missing: without a window the pipes are not waited for. *window is set
// in either case, to null when none came.
testing::AssertionResult WaitUntilTrayReady(const Child& tray, const CmsimPipes& cmsim, const StagedInstall& install,
                                            HWND* window) {
  *window = WaitForTrayWindow();
  const char* missing = nullptr;
  if (*window == nullptr) {
    missing = "its window";
  } else if (!WaitUntil([&] {
               // Both sides must have seen two connections, so a test does not begin while one
               // side still has to notice the second client.
               return cmsim.Journal("connected").size() >= 2 && ClientConnectionsLogged(install.LogLines()) >= 2;
             })) {
    missing = "its pipes";
  }
  if (missing == nullptr) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the tray " << (tray.Running() ? "runs" : "has ended") << " without "
                                     << missing << "; cmsim's journal: " << cmsim.JournalSummary() << "; its log:\n"
                                     << ReadFile(install.LogPath());
}

// Looks at least once, even with a timeout of 0, then every 50 ms. A null title matches windows
// with whatever title, as FindWindowW defines it.
HWND WaitForWindow(const wchar_t* className, const wchar_t* title, DWORD timeoutMs) {
  const ULONGLONG end = ::GetTickCount64() + timeoutMs;
  do {
    if (const HWND window = ::FindWindowW(className, title)) return window;
    ::Sleep(50);
  } while (::GetTickCount64() < end);
  return nullptr;
}

HWND WaitForTrayWindow(DWORD timeoutMs) { return WaitForWindow(kTrayClass, kTrayClass, timeoutMs); }

// Returns true at once when no window exists; the deadline is checked only after a window was
// found.
bool WaitForNoTrayWindow(DWORD timeoutMs) {
  const ULONGLONG end = ::GetTickCount64() + timeoutMs;
  while (::FindWindowW(kTrayClass, kTrayClass) != nullptr) {
    if (::GetTickCount64() >= end) return false;
    ::Sleep(50);
  }
  return true;
}

int ShellIconCount() {
  RECT rect{};
  if (VisibleTaskbar(&rect) == nullptr) return 0;  // the shell hides an empty taskbar
  const std::vector<uint32_t> pixels = CaptureScreen(rect);
  const int width = rect.right - rect.left;
  const int slot = IconSlotSize();
  const int height = std::min<int>(slot, rect.bottom - rect.top);
  // -1 keeps an unreadable screen apart from a taskbar without icons, which gives 0.
  if (pixels.empty()) return -1;
  // A slot that holds an icon is not of one colour; the first plain slot ends
  // the row. Window buttons start at the other end of the taskbar.
  int count = 0;
  // Stays in the right half, away from the window buttons. With 16-pixel icons a slot is 20
  // pixels, so a taskbar 1024 wide is searched for at most 25 slots (500 of 512 pixels); the first
  // covers x 1004 to 1023, the second 984 to 1003.
  for (; (count + 1) * slot <= width / 2; ++count) {
    const int right = width - count * slot;
    // The slot's upper left pixel is the reference colour. It lies in row 0, so its index is
    // simply its x.
    const uint32_t first = pixels[static_cast<size_t>(right - slot)];
    bool plain = true;
    for (int y = 0; y < height && plain; ++y)
      for (int x = right - slot; x < right && plain; ++x) plain = pixels[static_cast<size_t>(y) * width + x] == first;
    if (plain) break;
  }
  return count;
}

// Leaves both points untouched when it returns null. For a taskbar at the left edge, 1024 wide
// with slots of 20, the client point is (1014, 10).
HWND ShellIconSpot(POINT* client, POINT* screen) {
  RECT rect{};
  const HWND taskbar = VisibleTaskbar(&rect);
  if (taskbar == nullptr) return nullptr;
  const int slot = IconSlotSize();
  *client = POINT{rect.right - rect.left - slot / 2, slot / 2};
  *screen = POINT{rect.left + client->x, rect.top + client->y};
  return taskbar;
}

}  // namespace engb::test
