/*
 * Starts a real server for each test and reads back what it wrote. SetUp points the log, the
 * settings and the policy at test data first, then gets the two interfaces and starts the server
 * on them; TearDown undoes this. The query helpers reread their file on each call, so polling them
 * shows what has been written up to that moment.
 */
#include "tests/channel/channel_fixture.h"

#include "common/install_locations.h"
#include "common/logging.h"
#include "common/win/proc_address.h"

#include <algorithm>

namespace engb::test {

void ChannelTest::SetUp() {
  SetLogFilePath(dir_.File(L"channel.log").c_str());
  const std::wstring key = GetProductRegistryKey();
  settings_.Set(key, L"AvFolderX86", BinDir());
  settings_.Set(key, L"ReptJournal", dir_.File(L"rept.jsonl"));
  settings_.Set(key, L"PassgateJournal", dir_.File(L"passgate.jsonl"));
  db_ = std::make_unique<PolicyDatabase>();
  ASSERT_TRUE(db_->LoadExample());

  rept_.reset(::LoadLibraryW((BinDir() + L"Rept.dll").c_str()));
  auto get = GetProc<GetReportingInterfaceFn>(rept_.get(), kGetReportingInterfaceExport);
  ASSERT_NE(get, nullptr);
  ASSERT_TRUE(get(&reporting_, kReportingInterfaceIid, nullptr, nullptr));
  ASSERT_TRUE(GetAuthInstance(&auth_, kAuthInstanceIid, 0));

  server_ = std::make_unique<CHttpServer>(reporting_, auth_, 0, false);
  ASSERT_TRUE(server_->StartListening());
}

void ChannelTest::TearDown() {
  // The server was given both raw interface pointers, so it must be gone before they are released.
  // The null tests cover a SetUp that stopped at an assertion before obtaining them.
  server_.reset();
  if (reporting_ != nullptr) reporting_->Release();
  if (auth_ != nullptr) auth_->Release();
  db_.reset();
  settings_.RestoreAll();
}

std::vector<std::string> ChannelTest::Messages() const {
  return TaggedMessages(Lines(ReadFile(dir_.File(L"channel.log"))), "TEST > ");
}

bool ChannelTest::Logged(const std::string& message) const {
  const auto m = Messages();
  return std::find(m.begin(), m.end(), message) != m.end();
}

size_t ChannelTest::CountLogged(const std::string& message) const {
  const auto m = Messages();
  return static_cast<size_t>(std::count(m.begin(), m.end(), message));
}

bool ChannelTest::WaitLogged(const std::string& message, DWORD timeoutMs) const {
  return WaitUntil([&] { return Logged(message); }, timeoutMs);
}

std::vector<std::string> ChannelTest::Journal(const std::wstring& library) const {
  return Lines(ReadFile(dir_.File(library + L".jsonl")));
}

}  // namespace engb::test
