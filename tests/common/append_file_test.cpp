// AppendToFile with writers in several threads and processes at once.
#include "common/win/append_file.h"
#include "tests/common/append_records.h"
#include "tests/support/win_test_support.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

using namespace engb;
using namespace engb::test;

namespace {

// Also handed to the children on their command line, so that both sides agree: five writers with
// 400 records each make 2000 lines.
constexpr int kRecordsPerWriter = 400;

std::vector<std::string> Expected(const std::vector<std::string>& tags) {
  std::vector<std::string> records;
  for (const auto& tag : tags) {
    for (int i = 0; i < kRecordsPerWriter; ++i) {
      std::string record = AppendRecord(tag, i);
      record.pop_back();  // as Lines gives them
      records.push_back(record);
    }
  }
  std::sort(records.begin(), records.end());
  return records;
}

TEST(AppendToFile, WritersInThreadsAndProcessesAtOnceLoseAndTearNoRecord) {
  TempDir dir;
  const std::wstring path = dir.File(L"records.txt");
  // The process number keeps the events of two runs at the same time apart.
  const std::wstring go = L"engb-test-append-go-" + std::to_wstring(::GetCurrentProcessId());
  // Has to exist before the children start, because they open it by name and exit with 2 if it is
  // missing. One SetEvent must release three threads and two children, so it has to stay
  // signalled.
  unique_handle goEvent = MakeEvent(go);
  ASSERT_TRUE(goEvent);

  std::vector<std::unique_ptr<Child>> children;
  for (const wchar_t* tag : {L"childA", L"childB"}) {
    children.push_back(std::make_unique<Child>(
        L"common_child.exe", L"append " + std::to_wstring(kRecordsPerWriter) + L" \"" + path + L"\" " + tag + L" " + go));
  }
  std::vector<std::thread> threads;
  // One counter for each thread, sized before the threads start, so they need no lock.
  std::vector<int> failures(3, 0);
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      ::WaitForSingleObject(goEvent.get(), INFINITE);
      for (int i = 0; i < kRecordsPerWriter; ++i) {
        if (!AppendToFile(path, AppendRecord("thread" + std::to_string(t), i))) ++failures[t];
      }
    });
  }
  ::Sleep(300);  // the children are waiting for the event by now, mostly
  ::SetEvent(goEvent.get());
  for (auto& thread : threads) thread.join();
  // The child's exit code is 0 only if each of its appends succeeded.
  for (auto& child : children) EXPECT_EQ(child->Wait(), 0u) << child->output();
  EXPECT_THAT(failures, testing::Each(0));

  std::vector<std::string> lines = Lines(ReadFile(path));
  // The writers interleave in no fixed order, so both lists are sorted. A lost, doubled or torn
  // record still makes them differ.
  std::sort(lines.begin(), lines.end());
  const auto expected = Expected({"childA", "childB", "thread0", "thread1", "thread2"});
  EXPECT_EQ(lines.size(), expected.size());
  EXPECT_TRUE(lines == expected) << "records lost or torn";
}

TEST(AppendToFile, CreatesTheFileAppendsToWhatIsThereAndFailsWithoutAFolder) {
  TempDir dir;
  const std::wstring path = dir.File(L"record.txt");
  // Even an append of nothing has to create the file.
  EXPECT_TRUE(AppendToFile(path, {}));
  EXPECT_NE(::GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "created, empty";
  EXPECT_EQ(ReadFile(path), "");
  EXPECT_TRUE(AppendToFile(path, "one\n"));
  EXPECT_TRUE(AppendToFile(path, "two\n"));
  EXPECT_EQ(ReadFile(path), "one\ntwo\n");
  EXPECT_FALSE(AppendToFile(dir.File(L"no such folder\\record.txt"), "x"));
}

}  // namespace
