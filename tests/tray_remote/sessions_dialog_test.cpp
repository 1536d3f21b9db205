// The remote-support session dialog as the user sees it: this device's
// texts and the switch from the policy, the sessions that the reporting
// library names and the web API stand-in reports active, with start time
// and duration by the dialog's clock, the refresh every 10 seconds, the
// switch's messages to the owner window, and a dialog that is reopened.
#include "tray/remote/remote_sessions_dlg.h"

#include "common/install_locations.h"
#include "common/outside/uitext.h"
#include "tests/support/policy_database.h"
#include "tests/tray_remote/web_api_stub.h"
#include "tests/tray_remote_core/descriptor_cipher.h"
#include "tests/tray_ui/ui_test_support.h"
#include "tray/main_window_ids.h"
#include "tray/remote/session_list.h"

#include <commctrl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engb::test {
namespace {

using namespace engb::test::ui;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::int64_t kStart = 1714557600;
constexpr wchar_t kOwnerClass[] = L"RemoteSessionsTestOwner";
// Lies in the range that Windows leaves to applications, so it cannot be taken for a system
// message.
constexpr UINT kMsgReopen = WM_APP + 1;

// An empty start stands for a session whose start time is not known.
std::string Session(const std::string& name, const std::string& databaseId, const std::string& start) {
  return MakeDescriptor(name, databaseId, "k7Qe2Lm9", "apiuser", "S3cret-Pa55", start);
}

// The tray's main window in these tests: records the switch's messages,
// and opens the session dialog again when told to (as the menu does).
class RecordingOwner {
 public:
  RecordingOwner() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = Proc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kOwnerClass;
    ::RegisterClassExW(&windowClass);
    // Created without the visible style and with no size: it serves as owner and message target
    // and is never seen.
    window_ = ::CreateWindowExW(0, kOwnerClass, L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  // The window goes while the members still exist, so messages sent during its destruction can
  // still reach this object through the stored pointer.
  ~RecordingOwner() { ::DestroyWindow(window_); }
  HWND get() const { return window_; }

  // Holds the wParam of each switch message in the order of arrival: 1 for on, 0 for off.
  std::vector<WPARAM> switchMessages;
  std::function<void()> onReopen;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null for the messages that arrive while the window is being created, since the pointer is
    // stored after creation. Those take the default path.
    auto* self = reinterpret_cast<RecordingOwner*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && message == engb::tray::kMsgSetAllowRemoteConnection) {
      self->switchMessages.push_back(wParam);
      return 1;
    }
    if (self != nullptr && message == kMsgReopen && self->onReopen) {
      // Runs inside the message handler, so a dialog opened here nests in the modal loop that
      // dispatched the message. The handler returns when that dialog has closed.
      self->onReopen();
      return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  HWND window_ = nullptr;
};

struct Row {
  std::wstring name, started, duration;
  // Used by the matchers and also by the refresh test, which waits until the rows differ from an
  // earlier reading.
  bool operator==(const Row& other) const {
    return name == other.name && started == other.started && duration == other.duration;
  }
};

// Lets a failed comparison print the three cells as text instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << Utf8(row.name) << " | " << Utf8(row.started) << " | " << Utf8(row.duration);
}

std::wstring Cell(HWND list, int item, int column) {
  // Starts out empty, so a cell the list does not fill reads as an empty string. Longer texts are
  // cut to 511 characters.
  wchar_t text[512] = L"";
  ListView_GetItemText(list, item, column, text, 512);
  return text;
}

// Reads the control afresh at each call, so two calls around a refresh can be compared.
std::vector<Row> Rows(HWND dialog) {
  HWND list = ::GetDlgItem(dialog, IDC_SESSIONS_LIST);
  std::vector<Row> rows;
  for (int i = 0; i < ListView_GetItemCount(list); ++i) rows.push_back({Cell(list, i, 0), Cell(list, i, 1), Cell(list, i, 2)});
  return rows;
}

std::vector<std::wstring> ColumnTitles(HWND dialog) {
  HWND list = ::GetDlgItem(dialog, IDC_SESSIONS_LIST);
  std::vector<std::wstring> titles;
  // The header control gives the number of columns, so an extra or missing column shows up in the
  // comparison as well.
  for (int i = 0; i < Header_GetItemCount(ListView_GetHeader(list)); ++i) {
    wchar_t text[128] = L"";
    LVCOLUMNW column{};
    // The mask asks for the text alone; the list copies it into the buffer given here, up to the
    // stated size.
    column.mask = LVCF_TEXT;
    column.pszText = text;
    column.cchTextMax = 128;
    ListView_GetColumn(list, i, &column);
    titles.push_back(text);
  }
  return titles;
}

// Asks the control itself, so this is the state the user sees and not the flag in the policy.
bool Checked(HWND dialog) { return ::SendDlgItemMessageW(dialog, IDC_SESSIONS_ALLOW, BM_GETCHECK, 0, 0) == BST_CHECKED; }

class SessionsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring key = GetProductRegistryKey();
    // The library path, its journal and its availability have to be set before a dialog opens,
    // because the dialog looks for the library while it runs.
    settings_.push_back(std::make_unique<ScopedHklmValue>(key, L"ReptPath", BinDir() + L"Rept.dll"));
    settings_.push_back(std::make_unique<ScopedHklmValue>(key, L"ReptJournal", dir_.File(L"rept.jsonl")));
    settings_.push_back(std::make_unique<ScopedHklmValue>(key, L"ReptAvailable", 1));
    stub_.AddAccount("apiuser", "S3cret-Pa55");
  }

  // This device (switch on or off) and the sessions the reporting library
  // names.
  ::testing::AssertionResult LoadPolicy(int allowRemote, const std::vector<std::string>& sessions) {
    // Can be called again while a dialog is open; the next refresh then sees the new sessions. The
    // descriptors are not escaped for JSON.
    std::string list;
    for (const auto& s : sessions) list += (list.empty() ? "\"" : ", \"") + s + "\"";
    // The device's id equals this_device, which is what makes its name, group and switch the ones
    // to be shown.
    return policy_.Load(R"({"this_device": 1, "devices": [{"id": 1, "host_name": "WS-FIN-04",)"
                        R"( "display_name": "Finance workstation 4", "group_name": "Head office / Finance",)"
                        R"( "allow_remote_connection": )" + std::to_string(allowRemote) + R"(}],)"
                        R"( "service_configuration": [{"service": 9, "name": "isl_web_api", "value": ")" +
                        stub_.BaseUrl() + R"("}], "remote_sessions": [)" + list + "]}");
  }

  // The operations the reporting library was asked for, in order.
  std::vector<std::string> ReportingCalls() const {
    std::vector<std::string> ops;
    // Reads the whole journal from its start at each call, so a line that was not yet complete and
    // failed to parse is picked up the next time.
    for (const std::string& line : Lines(ReadFile(dir_.File(L"rept.jsonl")))) {
      rapidjson::Document entry;
      entry.Parse(line.c_str());
      if (!entry.HasParseError() && entry.HasMember("op")) ops.push_back(entry["op"].GetString());
    }
    return ops;
  }

  TempDir dir_;
  std::vector<std::unique_ptr<ScopedHklmValue>> settings_;
  PolicyDatabase policy_;
  WebApiStub stub_;
  SkinEnvironment images_;
  RecordingOwner owner_;
};

TEST_F(SessionsDialogTest, ShowsThisDeviceAndTheActiveSessionsInEachLanguage) {
  stub_.SetSessionStatus("8842", "active");
  stub_.SetSessionStatus("8843", "active");
  stub_.SetSessionStatus("9913", "finished");
  // One session with a start, one that the service reports finished, and one without a start: the
  // expected rows are the first and the last.
  ASSERT_TRUE(LoadPolicy(1, {Session("Jane Doe (helpdesk)", "8842", std::to_string(kStart)),
                             Session("Finished session", "9913", std::to_string(kStart)),
                             Session("Max Mustermann", "8843", "")}));
  // One day, one hour, one minute and one second after the start, so each part of the duration has
  // to read 01.
  const std::int64_t now = kStart + 86400 + 3600 + 60 + 1;
  const struct {
    const wchar_t* library;
    const wchar_t* screenshot;
  } cases[] = {
      {L"resources\\en-US\\Uitext.dll.mui", L"remote_sessions_en-US"},
      {L"resources\\de-DE\\Uitext.dll.mui", L"remote_sessions_de-DE"},
      {L"resources\\Uitext.dll", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.library));
    const unique_hmodule module = OpenResourceLibrary(c.library);
    ASSERT_TRUE(module);
    // Filled while the dialog is open and checked afterwards, since its controls are gone once
    // DoModal returns.
    std::vector<Row> rows;
    std::vector<std::wstring> titles, faults;
    std::wstring device, group, title;
    bool checked = false, closeImage = false;
    FontInfo heading, text, switchFont;
    // Must be set up before DoModal, which blocks until the dialog ends. The callback gets the
    // dialog's window and has to close it, or the test would not go on.
    ModalDriver driver(owner_.get(), [&](HWND dialog) {
      // The sessions come from a library call and HTTP requests, so the list may still be empty
      // when the dialog appears.
      WaitUntil([&] { return ListView_GetItemCount(::GetDlgItem(dialog, IDC_SESSIONS_LIST)) > 0; }, 10000);
      // Puts the pointer 40 pixels to the right of the dialog, so that no control is drawn as
      // hovered in the screenshot.
      MoveMouseTo({WindowRect(dialog).right + 40, WindowRect(dialog).top});
      ::RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      ::Sleep(100);
      rows = Rows(dialog);
      titles = ColumnTitles(dialog);
      faults = LayoutFaults(dialog);
      device = TextOf(::GetDlgItem(dialog, IDC_SESSIONS_DEVICE_NAME));
      group = TextOf(::GetDlgItem(dialog, IDC_SESSIONS_GROUP_NAME));
      title = TextOf(::GetDlgItem(dialog, IDC_SESSIONS_HEADING));
      checked = Checked(dialog);
      // A nonzero answer is the handle of the bitmap that the close button was given.
      closeImage = ::SendDlgItemMessageW(dialog, IDC_SKIN_CLOSE, BM_GETIMAGE, IMAGE_BITMAP, 0) != 0;
      heading = FontOf(::GetDlgItem(dialog, IDC_SESSIONS_HEADING));
      text = FontOf(::GetDlgItem(dialog, IDC_SESSIONS_DEVICE_NAME));
      switchFont = FontOf(::GetDlgItem(dialog, IDC_SESSIONS_ALLOW));
      if (c.screenshot != nullptr) SaveScreenshot(dialog, c.screenshot);
      ClickLeftAt(ControlCentre(dialog, IDC_SESSIONS_CLOSE));
    });
    // A clock that stands still keeps the durations the same however long the dialog takes to
    // fill.
    CRemoteSessionsDlg dialog([now] { return now; });
    EXPECT_EQ(dialog.DoModal(module.get(), owner_.get()), IDCANCEL);
    // Stops here if the callback did not run, because the values compared below would then be
    // empty or default ones.
    ASSERT_TRUE(driver.ran());

    EXPECT_THAT(rows, ElementsAre(Row{L"Jane Doe (helpdesk)", StartTimeText(kStart).value(), L"01:01:01:01"},
                                  Row{L"Max Mustermann", L"", L""}));
    // Loaded from the same module as the dialog, so the check holds for each language without a
    // list of expected words.
    EXPECT_THAT(titles, ElementsAre(LoadText(module.get(), IDS_SESSIONS_NAME),
                                    LoadText(module.get(), IDS_SESSIONS_CONNECTED),
                                    LoadText(module.get(), IDS_SESSIONS_DURATION)));
    EXPECT_EQ(device, L"Finance workstation 4");
    EXPECT_EQ(group, L"Head office / Finance");
    EXPECT_THAT(title, ::testing::Not(IsEmpty()));
    EXPECT_TRUE(checked) << "the device allows remote connections";
    EXPECT_TRUE(closeImage);
    EXPECT_EQ(heading.face, L"ARIAL");
    EXPECT_EQ(heading.weight, FW_BOLD);
    // A negative font height means the height of the characters without internal leading. At 96
    // dots per inch 16 points come to about 21 pixels.
    EXPECT_EQ(heading.height, -PointsToPixels(owner_.get(), 16));
    EXPECT_EQ(text.face, L"ARIAL");
    EXPECT_EQ(text.height, -PointsToPixels(owner_.get(), 10));
    EXPECT_EQ(switchFont.face, L"ARIAL");
    EXPECT_THAT(faults, IsEmpty());
    // Setting the switch from the policy as the dialog opens must not count as a change by the
    // user.
    EXPECT_THAT(owner_.switchMessages, IsEmpty()) << "closed without a change";
  }
}

TEST_F(SessionsDialogTest, TheSwitchReportsEachChangeOnce) {
  ASSERT_TRUE(LoadPolicy(1, {}));
  const unique_hmodule module = OpenResourceLibrary(L"resources\\en-US\\Uitext.dll.mui");
  ASSERT_TRUE(module);
  const auto click = [](HWND dialog) { ClickLeftAt(ControlCentre(dialog, IDC_SESSIONS_ALLOW)); };
  // The switch is the dialog's first control: it has the focus when the
  // dialog opens.
  const auto space = [](HWND) {
    // A button takes the space bar as a click when the key is released, so both the press and the
    // release are needed.
    SendKey(VK_SPACE, true);
    SendKey(VK_SPACE, false);
  };
  const struct {
    const char* what;
    int allowed;  // the device's flag
    // The steps are carried out in order, and the messages have to match them one for one.
    std::vector<std::function<void(HWND)>> changes;
    std::vector<WPARAM> messages;
  } cases[] = {
      {"off and on again", 1, {click, click}, {0, 1}},
      {"on, from a device that does not allow it", 0, {click}, {1}},
      {"nothing changed", 1, {}, {}},
      {"on and off with the keyboard", 0, {space, space}, {1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(LoadPolicy(c.allowed, {}));
    // The cases share one owner window, so messages from the case before must not be counted
    // again.
    owner_.switchMessages.clear();
    std::vector<bool> states;
    ModalDriver driver(owner_.get(), [&](HWND dialog) {
      // Entry 0 is the state on opening; each change then adds one entry.
      states.push_back(Checked(dialog));
      for (const auto& change : c.changes) {
        change(dialog);
        const bool before = states.back();
        // Waits for the switch to turn over before the next step, so that two quick clicks are not
        // run together.
        WaitUntil([&] { return Checked(dialog) != before; }, 5000);
        states.push_back(Checked(dialog));
      }
      ::Sleep(200);
      // Uses the close button of the title area here, where the other tests use the button in the
      // dialog; both have to end it with IDCANCEL.
      ClickLeftAt(ControlCentre(dialog, IDC_SKIN_CLOSE));
    });
    CRemoteSessionsDlg dialog;
    EXPECT_EQ(dialog.DoModal(module.get(), owner_.get()), IDCANCEL);
    ASSERT_TRUE(driver.ran());
    PumpFor(200);  // messages posted to the owner as the dialog ended
    EXPECT_EQ(owner_.switchMessages, c.messages);
    // Off and on again gives 2 + 1 = 3 states. Checked first because entry 0 is read next.
    ASSERT_EQ(states.size(), c.changes.size() + 1);
    EXPECT_EQ(states[0], c.allowed == 1);
  }
}

TEST_F(SessionsDialogTest, TheListIsRefreshedEvery10Seconds) {
  stub_.SetSessionStatus("8842", "active");
  stub_.SetSessionStatus("8843", "active");
  const std::string first = Session("First technician", "8842", std::to_string(kStart));
  const std::string second = Session("Second technician", "8843", std::to_string(kStart + 30));
  ASSERT_TRUE(LoadPolicy(0, {first}));
  const unique_hmodule module = OpenResourceLibrary(L"resources\\en-US\\Uitext.dll.mui");
  ASSERT_TRUE(module);
  // The callback moves this clock on while the dialog is open and reading it, hence an atomic that
  // the dialog's lambda takes by reference.
  std::atomic<std::int64_t> now{kStart + 60};
  std::vector<Row> before, after;
  ModalDriver driver(owner_.get(), [&](HWND dialog) {
    WaitUntil([&] { return !Rows(dialog).empty(); }, 10000);
    before = Rows(dialog);
    // Ten seconds later the first session has ended and a second one runs.
    stub_.SetSessionStatus("8842", "finished");
    // The status, the policy and the clock all have to change before the next refresh, because the
    // wait below ends at the first rows that differ from the earlier ones.
    ASSERT_TRUE(LoadPolicy(0, {first, second}));
    now = kStart + 70;
    // Twenty seconds is twice the refresh interval, which leaves room for a slow refresh.
    WaitUntil([&] { return Rows(dialog) != before; }, 20000);
    after = Rows(dialog);
    ClickLeftAt(ControlCentre(dialog, IDC_SESSIONS_CLOSE));
  });
  CRemoteSessionsDlg dialog([&now] { return now.load(); });
  EXPECT_EQ(dialog.DoModal(module.get(), owner_.get()), IDCANCEL);
  ASSERT_TRUE(driver.ran());
  // 60 seconds after its start, so the minutes read 01.
  EXPECT_THAT(before, ElementsAre(Row{L"First technician", StartTimeText(kStart).value(), L"00:00:01:00"}));
  // This session began 30 seconds after the first, and the clock stands at 70, which leaves 40
  // seconds. The finished one must be gone and not just stay with an old duration.
  EXPECT_THAT(after, ElementsAre(Row{L"Second technician", StartTimeText(kStart + 30).value(), L"00:00:00:40"}));
}

TEST_F(SessionsDialogTest, OpeningItAgainClosesTheOpenOneFirst) {
  ASSERT_TRUE(LoadPolicy(1, {}));
  const unique_hmodule module = OpenResourceLibrary(L"resources\\en-US\\Uitext.dll.mui");
  ASSERT_TRUE(module);
  // Opens the second dialog from within the first one's message loop, as a menu command would, so
  // for a while both calls are on the stack.
  owner_.onReopen = [&] { RunRemoteSessionsDialog(module.get(), owner_.get()); };
  bool firstHiddenWhenSecondShowed = false;
  std::vector<std::string> callsWhileSecondShowed;
  ModalDriver driver(owner_.get(), [&](HWND first) {
    WaitUntil([&] { return ReportingCalls().size() >= 2; }, 10000);  // the first refresh is done
    ::PostMessageW(owner_.get(), kMsgReopen, 0, 0);                  // the menu command once more
    HWND second = nullptr;
    WaitUntil([&] {
      // Goes through the top-level windows for a visible one that has the same owner but is not
      // the first dialog. A window still hidden is passed over and looked at again in the next
      // round.
      for (HWND w = ::GetWindow(::GetDesktopWindow(), GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
        if (w != first && ::GetWindow(w, GW_OWNER) == owner_.get() && ::IsWindowVisible(w)) second = w;
      }
      return second != nullptr;
    }, 10000);
    ASSERT_NE(second, nullptr);
    // Read at once after the second dialog was found, as it is the order of the two that matters.
    firstHiddenWhenSecondShowed = !::IsWindowVisible(first);
    // Five entries are three from the first dialog, with its release, and two from the second.
    WaitUntil([&] { return ReportingCalls().size() >= 5; }, 10000);
    // Copied before the second dialog closes, because closing adds one more release to the
    // journal.
    callsWhileSecondShowed = ReportingCalls();
    ClickLeftAt(ControlCentre(second, IDC_SESSIONS_CLOSE));
  });
  // Returns after both dialogs have ended, since the second runs inside the first one's loop.
  RunRemoteSessionsDialog(module.get(), owner_.get());
  ASSERT_TRUE(driver.ran());
  EXPECT_TRUE(firstHiddenWhenSecondShowed);
  // The first dialog's interface is given back before the second one asks.
  EXPECT_THAT(callsWhileSecondShowed, ElementsAre("GetReportingInterface", "GetRemoteSessions", "Release",
                                                  "GetReportingInterface", "GetRemoteSessions"));
  // The sixth entry shows that the second dialog gives its interface back as well, so each request
  // has its release.
  EXPECT_THAT(ReportingCalls(), ElementsAre("GetReportingInterface", "GetRemoteSessions", "Release",
                                            "GetReportingInterface", "GetRemoteSessions", "Release"));
}

}  // namespace
}  // namespace engb::test
