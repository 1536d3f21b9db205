/*
 * Checks the product log by writing to it and reading the file back as raw bytes or split lines.
 * LogFileTest calls LogMessage in this process, after SetUp has pointed the log at a file in a
 * temporary folder. SharedLogTest instead starts common_child.exe processes and steers them to its
 * file through a registry value, so that value has to be set before a child starts. The cases
 * cover the header line, the size limit that restarts the file, text conversion, and lines dropped
 * when the mutex or memory is not to be had. Named mutexes and registry values are machine-wide
 * state, so they are held only for a case or one pass of its loop.
 */
#include "common/logging.h"

#include "common/core/log_format.h"
#include "common/core/narrow_text.h"
#include "common/install_locations.h"
#include "common/sec_attrib.h"
#include "common/win/module_path.h"
#include "tests/support/win_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <new>
#include <thread>
#include <regex>

using namespace engb;
using namespace engb::test;
using testing::HasSubstr;

namespace {

const std::wstring kLogFileSetting = L"LogFile";
const std::wstring kDeviceIdSetting = L"DeviceID";

// Builds the user and program columns with the log's own formatting functions, so the cases that
// use it check how a line is put together, not how a column is cut or padded.
std::string ExpectedColumns() {
  wchar_t user[260] = L"";
  DWORD chars = 260;
  ::GetUserNameW(user, &chars);
  return NarrowText(logfmt::FixedColumn(user)) + " " + NarrowText(logfmt::ProgramColumn(GetModulePath()));
}

// A line as the log writes it: prefix, then the tag and the text.
std::regex LinePattern(const std::string& columns, const std::string& tagAndText) {
  // The columns hold literal text such as a user name, so each regex metacharacter gets a
  // backslash first: "a.b" becomes "a\.b". The tag and text are inserted as they are and act as a
  // pattern, which is why callers escape the dots of a version themselves.
  return std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d )" + std::regex_replace(columns, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                    " - " + tagAndText);
}

class LogFileTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The size switch is read once per process: make sure it reads "off".
    DeleteHklmValue32(kRuntimeKey, kValueDebugLogSize);
  }
  void SetUp() override {
    path_ = dir_.File(L"product.log");
    SetLogFilePath(path_.c_str());
  }
  std::vector<std::string> LogLines() const { return Lines(ReadFile(path_)); }

  TempDir dir_;
  std::wstring path_;
};

TEST_F(LogFileTest, NewFileStartsWithTheHeaderLineAndUsesCrLf) {
  for (const bool withId : {false, true}) {
    ::DeleteFileW(path_.c_str());
    // Declared outside the if so that the registry value lasts until the end of this pass, past
    // the LogMessage call that reads it.
    std::unique_ptr<ScopedHklmValue> id;
    if (withId) id = std::make_unique<ScopedHklmValue>(GetProductRegistryKey(), kDeviceIdSetting, DWORD{4711});
    else DeleteHklmValue32(GetProductRegistryKey(), kDeviceIdSetting);

    ASSERT_TRUE(LogMessage("hello %s %d", "world", 42));
    const std::string raw = ReadFile(path_);
    const auto lines = Lines(raw);
    ASSERT_EQ(lines.size(), 2u) << raw;
    const std::string columns = ExpectedColumns();
    EXPECT_TRUE(std::regex_match(lines[0], LinePattern(columns, "TEST > ClientVersion = 4\\.19\\.360, DeviceID = " +
                                                                    std::string(withId ? "4711" : "-1"))))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], LinePattern(columns, "TEST > hello world 42"))) << lines[1];
    // Two line feeds and two carriage returns for two lines leave no room for a stray break inside
    // a line.
    EXPECT_EQ(std::count(raw.begin(), raw.end(), '\n'), 2);
    EXPECT_EQ(std::count(raw.begin(), raw.end(), '\r'), 2) << "text mode writes CR LF";
  }
}

TEST_F(LogFileTest, HeaderOnlyWhenTheExistingFileIsEmpty) {
  // Both passes end with two lines: header and message for the empty file, old line and message
  // for the other. The count alone therefore proves nothing, and the first line has to tell the
  // cases apart.
  for (const std::string& existing : {std::string(), std::string("earlier line\r\n")}) {
    ASSERT_TRUE(WriteFile(path_, existing));
    ASSERT_TRUE(LogMessage("next"));
    const auto lines = Lines(ReadFile(path_));
    const bool empty = existing.empty();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].find("ClientVersion = ") != std::string::npos, empty) << lines[0];
    EXPECT_EQ(lines[0] == "earlier line", !empty);
    EXPECT_THAT(lines[1], HasSubstr("TEST > next"));
  }
}

TEST_F(LogFileTest, KeepsAFileOfExactlyFiveMebibytesAndRestartsOneByteMore) {
  // 5 * 1024 * 1024 is 5242880; two bytes are left for the line end, so the filler is exactly at
  // the limit.
  const std::string filler = std::string(5242880 - 2, 'x') + "\r\n";

  ASSERT_TRUE(WriteFile(path_, filler));
  // The size is judged before the line is added: at 5242880 bytes the file is kept, although this
  // message takes it past the limit.
  ASSERT_TRUE(LogMessage("appended"));
  std::string content = ReadFile(path_);
  EXPECT_EQ(content.compare(0, filler.size(), filler), 0) << "the file at the limit is kept";
  auto tail = Lines(content.substr(filler.size()));
  ASSERT_EQ(tail.size(), 1u);
  EXPECT_THAT(tail[0], HasSubstr("TEST > appended"));

  // 5242881 bytes, the smallest size that restarts the file. The new file begins with a header
  // again, hence two lines.
  ASSERT_TRUE(WriteFile(path_, filler + "y"));
  ASSERT_TRUE(LogMessage("restarted"));
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 2u) << "one byte over the limit starts a new file";
  EXPECT_THAT(lines[0], HasSubstr("ClientVersion = 4.19.360"));
  EXPECT_THAT(lines[1], HasSubstr("TEST > restarted"));
}

TEST_F(LogFileTest, MessageTextConversionsAndLineBreaks) {
  ASSERT_TRUE(WriteFile(path_, "x\r\n"));
  // 2 to the power of 40 does not fit in 32 bits, so a conversion that dropped the upper half
  // would show in the text.
  const long long big = 1LL << 40;
  ASSERT_TRUE(LogMessage("wide=%S big=%I64d", L"text", big));
  // Each CR and each LF turns into one space: "first\r\n01" gets two spaces and "x\nlast" one.
  // Text passed in can thus never begin a line of its own, and the line count below depends on
  // that.
  ASSERT_TRUE(LogMessage("from engine: %s", "first\r\n01/01/26 00:00:00 forged - EBG > x\nlast"));
  // The runtime cannot convert U+0416: the line keeps its prefix and the text before it.
  ASSERT_TRUE(LogMessage("name=%S end", L"a\u0416b"));
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_THAT(lines[1], HasSubstr("TEST > wide=text big=1099511627776"));
  EXPECT_THAT(lines[2], HasSubstr("TEST > from engine: first  01/01/26 00:00:00 forged - EBG > x last"));
  // What follows "name=" is left open; only the intact prefix and the text before the failed
  // conversion are required.
  EXPECT_TRUE(std::regex_match(lines[3], LinePattern(ExpectedColumns(), "TEST > name=.*"))) << lines[3];
}

TEST_F(LogFileTest, NullPathChangesNothing) {
  // The path from SetUp stays in force, which is seen by reading the message back from that same
  // file.
  SetLogFilePath(nullptr);
  ASSERT_TRUE(LogMessage("still here"));
  EXPECT_THAT(LogLines().back(), HasSubstr("TEST > still here"));
}

TEST_F(LogFileTest, RedirectedLogUsesItsOwnMutexAndDropsAfterTwoSeconds) {
  const std::wstring mutexName = logfmt::MutexNameForPath(path_);
  // Both events exist before the child starts, so it can find them by name.
  auto ready = MakeEvent(L"engb-test-hold-ready");
  auto release = MakeEvent(L"engb-test-hold-release");
  Child holder(L"common_child.exe", L"hold \"" + mutexName + L"\" engb-test-hold-ready engb-test-hold-release");
  ASSERT_TRUE(holder.started());
  // Without this wait LogMessage could take the mutex before the child does, and the case would
  // pass or fail by chance.
  ASSERT_EQ(::WaitForSingleObject(ready.get(), 30000), WAIT_OBJECT_0);

  EXPECT_FALSE(LogMessage("dropped while another process holds the mutex"));
  EXPECT_TRUE(holder.Running()) << "LogMessage gave up while the holder still held the mutex";
  EXPECT_FALSE(FileSize(path_).has_value()) << "nothing was written";

  ::SetEvent(release.get());
  // Once the child has exited it can no longer hold the mutex, so the next message must get
  // through.
  ASSERT_EQ(holder.Wait(), DWORD{0});
  EXPECT_TRUE(LogMessage("written after release"));
  EXPECT_THAT(LogLines().back(), HasSubstr("TEST > written after release"));
}

TEST_F(LogFileTest, FailedAllocationDropsTheLineAndLeavesTheMutexFree) {
  ASSERT_TRUE(LogMessage("before"));
  // Other writers of the product hold the mutex open, as this handle does.
  std::wstring mutexName = L"Global\\" + path_;
  // The first 7 characters are "Global\", whose backslash marks the namespace and has to stay.
  // After it a backslash is not allowed in an object name, so C:\a\b.log gives Global\C:_a_b.log.
  std::replace(mutexName.begin() + 7, mutexName.end(), L'\\', L'_');
  // FALSE leaves the mutex unowned. The open handle keeps the object alive between log calls, so a
  // lock left behind would still be there for the thread below to run into.
  const unique_handle shared(::CreateMutexW(nullptr, FALSE, mutexName.c_str()));
  ASSERT_TRUE(shared);

  SetLogAllocationHook([] { throw std::bad_alloc(); });
  // Starts as true so that the false expected below can only come from LogMessage itself.
  bool written = true;
  EXPECT_NO_THROW(written = LogMessage("lost"));
  // The hook is removed before the next message, which would otherwise be dropped as well.
  SetLogAllocationHook(nullptr);
  EXPECT_FALSE(written);

  // Any other writer gets the mutex at once, without the 2-second wait.
  DWORD wait = WAIT_FAILED;
  bool other = false;
  // A mutex belongs to a thread, and its owner can take it again at once. A lock left behind by
  // this thread would go unnoticed here, so another thread has to try.
  std::thread writer([&] {
    wait = ::WaitForSingleObject(shared.get(), 0);
    // An abandoned wait also hands over ownership, so it is released too; the check after the join
    // still reports it as a failure.
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) ::ReleaseMutex(shared.get());
    other = LogMessage("after");
  });
  writer.join();
  EXPECT_EQ(wait, static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(other);
  const auto lines = LogLines();
  // Header, "before" and "after"; the lost message left no partial line.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_THAT(lines[1], HasSubstr("TEST > before"));
  EXPECT_THAT(lines[2], HasSubstr("TEST > after"));
}

// Children log through the default path and mutex; the log file is
// redirected through the utility library's setting.
class SharedLogTest : public testing::Test {
 protected:
  // Only names the file. It does not exist until a child writes to it, and one case relies on
  // that.
  void SetUp() override { path_ = dir_.File(L"shared.log"); }
  TempDir dir_;
  std::wstring path_;
};

TEST_F(SharedLogTest, TwoProcessesLoseAndInterleaveNothing) {
  ScopedHklmValue logFile(GetProductRegistryKey(), kLogFileSetting, path_);
  constexpr int kLines = 2500;
  Child a(L"common_child.exe", L"log " + std::to_wstring(kLines) + L" alpha");
  Child b(L"common_child.exe", L"log " + std::to_wstring(kLines) + L" bravo");
  ASSERT_EQ(a.Wait(300000), DWORD{0}) << a.output();
  ASSERT_EQ(b.Wait(300000), DWORD{0}) << b.output();

  const auto lines = Lines(ReadFile(path_));
  // Both columns are eight characters wide, so the program shows as "common_c", the start of
  // common_child.exe.
  const std::regex pattern(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d .{8} common_c - CHILD > (alpha|bravo) line (\d+))");
  std::map<std::string, int> next{{"alpha", 0}, {"bravo", 0}};
  int headers = 0;
  for (const auto& line : lines) {
    std::smatch m;
    if (line.find("ClientVersion = 4.19.360") != std::string::npos) {
      ++headers;
      continue;
    }
    ASSERT_TRUE(std::regex_match(line, m, pattern)) << "malformed line: " << line;
    // Each writer numbers its lines from 0, and the counter moves on with every match. A lost,
    // repeated or swapped line breaks the sequence, and the totals below catch lines missing at
    // the end.
    EXPECT_EQ(std::stoi(m[2]), next[m[1]]++) << "lines of one writer arrive in order";
  }
  // Both processes may find no file at the start, yet only one of them may write the header.
  EXPECT_EQ(headers, 1);
  EXPECT_EQ(next["alpha"], kLines);
  EXPECT_EQ(next["bravo"], kLines);
}

TEST_F(SharedLogTest, DefaultMutexHeldElsewhereDropsTheMessage) {
  ScopedHklmValue logFile(GetProductRegistryKey(), kLogFileSetting, path_);
  // Uses the log's own attributes and asks for user rights only, so the child can open the mutex
  // whichever process created it.
  unique_handle mutex(::CreateMutexExW(CSecAttrib::Shared(CSecAttrib::Kind::Mutex).get(), kLogMutexName, 0,
                                       CSecAttrib::UserRights(CSecAttrib::Kind::Mutex)));
  ASSERT_TRUE(mutex);
  ASSERT_EQ(::WaitForSingleObject(mutex.get(), 5000), WAIT_OBJECT_0);
  // This thread owns the mutex for the child's whole run, so its single message is dropped and
  // reported through the output and exit code.
  const ChildResult held = RunChild(L"common_child.exe", L"log 1 held");
  ::ReleaseMutex(mutex.get());
  EXPECT_EQ(held.exitCode, 1u);
  EXPECT_THAT(held.output, HasSubstr("failures=1"));
  EXPECT_FALSE(FileSize(path_).has_value());

  const ChildResult free = RunChild(L"common_child.exe", L"log 1 free");
  EXPECT_EQ(free.exitCode, 0u) << free.output;
  EXPECT_THAT(ReadFile(path_), HasSubstr("CHILD > free line 0"));
}

TEST_F(SharedLogTest, DebugSwitchRaisesTheLimitToTenMebibytes) {
  ScopedHklmValue logFile(GetProductRegistryKey(), kLogFileSetting, path_);
  const struct {
    DWORD debug;  // 2: value absent
    size_t size;
    bool restarted;
  } cases[] = {
      {2, 5242881, true},
      {0, 5242881, true},
      {1, 5242881, false},
      {1, 10485760, false},
      {1, 10485761, true},
  };
  // Every pass runs a new child, because a process reads the switch only once.
  for (const auto& c : cases) {
    std::unique_ptr<ScopedHklmValue> debug;
    if (c.debug == 2) DeleteHklmValue32(kRuntimeKey, kValueDebugLogSize);
    else debug = std::make_unique<ScopedHklmValue>(kRuntimeKey, kValueDebugLogSize, c.debug);
    ASSERT_TRUE(WriteFile(path_, std::string(c.size, 'x')));
    ASSERT_EQ(RunChild(L"common_child.exe", L"log 1 sized").exitCode, 0u);
    const auto size = FileSize(path_);
    ASSERT_TRUE(size.has_value());
    // An appended line makes the file larger than it was, while a restarted file holds just a few
    // short lines. With the switch at 1, 10485760 bytes (10 MiB) still grow and 10485761 restart.
    EXPECT_EQ(*size < c.size, c.restarted) << "debug=" << c.debug << " size=" << c.size;
  }
}

}  // namespace
