// Records one process of this build shares with a process of the other
// bitness: the shared proxy record, the brand block, the log file, and the
// pipe messages between a tray client and cmsim. Each build runs these with
// the other build's programs, so that together they cover both directions.
#include "common/brand_info.h"
#include "common/install_locations.h"
#include "common/logging.h"
#include "common/outside/pipelink.h"
#include "common/proxy_config.h"
#include "common/win/unique_handle.h"
#include "tests/bitness/peer_build.h"
#include "tests/support/cmsim_pipes.h"
#include "tests/support/log_capture.h"
#include "tests/support/win_test_support.h"
#include "tray/ipc_ids.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace engb::test {
namespace {

// Gives each test a usable peer program or skips it: GTEST_SKIP in SetUp keeps the test body from
// running, so a machine without the other build reports skips and not failures.
class BitnessTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const auto reason = PeerUnavailable()) GTEST_SKIP() << *reason;
  }

  static ChildResult Peer(const std::wstring& arguments) {
    return RunChild(PeerBin() + L"bitness_peer.exe", arguments, 30000);
  }
};

// What the peer printed, without its line end.
std::string Printed(const ChildResult& result) {
  const auto lines = Lines(result.output);
  return lines.empty() ? std::string() : lines.front();
}

// The messages of one writer's lines ("self ..." or "peer ..."), without the
// header line that starts the file.
std::vector<std::string> WriterLines(const std::vector<std::string>& lines, const std::string& tag,
                                     const std::string& writer) {
  std::vector<std::string> found;
  for (const std::string& message : TaggedMessages(lines, tag)) {
    if (message.rfind(writer + " ", 0) == 0) found.push_back(message);
  }
  return found;
}

// One set of values from which the record, the peer's arguments and the expected printout are all
// made. The host must not contain spaces, because the peer takes exactly six separate arguments
// after proxy-write.
struct ProxyCase {
  std::int16_t mode;
  std::int16_t source;
  std::string host;
  std::uint16_t port;
  std::int16_t proxyType;
  std::int32_t authorizationType;
};

proxy::ProxyRecord RecordOf(const ProxyCase& c) {
  proxy::ProxyRecord record;
  record.mode = c.mode;
  record.source = c.source;
  proxy::SetHost(record, c.host);
  record.port = c.port;
  record.proxyType = c.proxyType;
  record.authorizationType = c.authorizationType;
  return record;
}

// Must follow the field order and single spaces of the peer's proxy-read output; the first case
// gives "3 1 proxy.contoso.test 8080 1 0".
std::string PeerText(const ProxyCase& c) {
  return std::to_string(c.mode) + " " + std::to_string(c.source) + " " + c.host + " " + std::to_string(c.port) +
         " " + std::to_string(c.proxyType) + " " + std::to_string(c.authorizationType);
}

// Source 1 (the policy's) throughout: no side keeps the record in the
// registry when it closes.
const ProxyCase kProxyCases[] = {
    {3, 1, "proxy.contoso.test", 8080, 1, 0},
    {2, 1, std::string(proxy::kMaxHostLength, 'h'), 65535, proxy::kProxyTypeNotSet, 2},
    {1, 1, "10.1.2.3", 3128, 0, -7},
};

// For each case this process writes and the peer reads, then the peer writes and this process
// reads. The object own stays open throughout, since each peer process has ended before its result
// is checked.
TEST_F(BitnessTest, ProxyRecordTravelsBothWays) {
  ProxyConfig own;
  ASSERT_TRUE(own.Open());
  for (const ProxyCase& c : kProxyCases) {
    SCOPED_TRACE(c.host);
    own.Write(RecordOf(c));
    const ChildResult read = Peer(L"proxy-read");
    ASSERT_EQ(read.exitCode, 0u) << read.output;
    EXPECT_EQ(Printed(read), PeerText(c)) << "the " << kPeerBits << "-bit reader";

    // Puts a default record in place first. Without it, the values written above would still be
    // there and a peer that wrote nothing would pass.
    own.Write(proxy::ProxyRecord{});
    const ChildResult written =
        Peer(L"proxy-write " + std::to_wstring(c.mode) + L" " + std::to_wstring(c.source) + L" " + Wide(c.host) + L" " +
             std::to_wstring(c.port) + L" " + std::to_wstring(c.proxyType) + L" " +
             std::to_wstring(c.authorizationType));
    ASSERT_EQ(written.exitCode, 0u) << written.output;
    proxy::ProxyRecord back;
    ASSERT_TRUE(own.Read(&back));
    EXPECT_TRUE(back == RecordOf(c)) << "the " << kPeerBits << "-bit writer's record, read here: mode " << back.mode
                                     << ", host " << proxy::HostText(back) << ", port " << back.port;
  }
  own.Write(proxy::ProxyRecord{});
}

// Overwrites the brand block through a second view of the same mapping, lets the peer print what
// it finds, and puts the old contents back.
TEST_F(BitnessTest, BrandBlockIsReadByTheOtherBitness) {
  ASSERT_TRUE(InitBrandInfo());
  // FILE_MAP_WRITE grants reading as well as writing, which the copy into saved needs.
  unique_handle mapping(::OpenFileMappingW(FILE_MAP_WRITE, FALSE, kBrandBlockName));
  ASSERT_TRUE(mapping);
  unique_view view(::MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, sizeof(BrandBlock)));
  ASSERT_TRUE(view);
  auto* block = static_cast<BrandBlock*>(view.get());
  // Kept so that the block can be restored as soon as the peer has ended, before any assertion on
  // its result can leave the test.
  const BrandBlock saved = *block;

  // A name that fills the field up to its last character, so that a reader
  // with another layout shows a different text.
  std::u16string name = u"Bitness Probe ";
  while (name.size() < kProductNameChars - 1) name += u'x';
  BrandBlock probe{};
  probe.brandId = 0x00C0FFEE;
  // Copies one character less than the field holds; the last one stays zero from the value
  // initialisation and ends the text.
  std::memcpy(probe.productName, name.data(), name.size() * sizeof(char16_t));
  *block = probe;

  const ChildResult brand = Peer(L"brand");
  *block = saved;
  ASSERT_EQ(brand.exitCode, 0u) << brand.output;
  // The peer prints the id in decimal, here 12648430. 14 is the length of "Bitness Probe " with
  // its trailing space, so the rest of the name is all x.
  EXPECT_EQ(Printed(brand), std::to_string(0x00C0FFEE) + " Bitness Probe " + std::string(name.size() - 14, 'x'));
}

TEST_F(BitnessTest, LogFileTakesTheLinesOfBothWriters) {
  constexpr int kLines = 200;
  LogCapture log;
  const std::wstring path = log.path();
  // Child does not wait for the peer to end, so its lines and those of the loop below can reach
  // the file at the same time. The path is quoted because it may contain spaces.
  Child peer(PeerBin() + L"bitness_peer.exe", L"log \"" + path + L"\" " + std::to_wstring(kLines));
  ASSERT_TRUE(peer.started());
  for (int i = 0; i < kLines; ++i) EXPECT_TRUE(LogMessage("self %d line %d", kOwnBits, i));
  // The file is read only after the peer has ended, when its lines are all written. Exit code 0
  // also means that none of its LogMessage calls reported a failure.
  ASSERT_EQ(peer.Wait(60000), std::optional<DWORD>(0u));

  // The peer's lines carry the tag of its own build, the opposite of this one.
  const std::string peerTag = kOwnBits == 64 ? "BITS32 > " : "BITS64 > ";
  const auto lines = log.Lines();
  const auto own = WriterLines(lines, kLogProgramTag, "self");
  const auto other = WriterLines(lines, peerTag, "peer");
  std::vector<std::string> ownExpected;
  std::vector<std::string> otherExpected;
  for (int i = 0; i < kLines; ++i) {
    ownExpected.push_back("self " + std::to_string(kOwnBits) + " line " + std::to_string(i));
    otherExpected.push_back("peer " + std::to_string(kPeerBits) + " line " + std::to_string(i));
  }
  // Each writer is compared separately, so how the two sets of lines interleave does not matter,
  // but a lost, torn, doubled or reordered line does.
  EXPECT_EQ(own, ownExpected) << "every line of this process, whole and in order";
  EXPECT_EQ(other, otherExpected) << "every line of the " << kPeerBits << "-bit writer, whole and in order";
}

// The tray's side of Pipelink in this process, cmsim of the other build on
// the client manager's pipe.
struct ClientSide {
  // Guards received, which both the message callback and the test body use.
  std::mutex lock;
  std::vector<std::pair<std::uint16_t, std::string>> received;  // id, data as hex
};

// The context is the ClientSide given to StartClient. The data is turned into hex text here, so
// nothing kept in received points into the message.
int OnClientMessage(void* context, IpcMessage* message, IpcMessage* reply) {
  auto* side = static_cast<ClientSide*>(context);
  std::lock_guard<std::mutex> hold(side->lock);
  side->received.emplace_back(message->id, Hex(std::string(static_cast<const char*>(message->data), message->size)));
  return 1;
}

// Sends a one-way message and then a question to cmsim, checks what cmsim recorded, and finally
// has cmsim send a message the other way.
TEST_F(BitnessTest, PipeMessagesTravelBetweenTrayClientAndCmsim) {
  CmsimPipes cmsim(PeerBin() + L"cmsim.exe");
  ASSERT_TRUE(cmsim.Start());
  ClientSide side;
  const PipelinkClient client = StartClient(&side, OnClientMessage, tray::kClientManagerPipe);
  ASSERT_NE(client, 0u);

  // The zero and the bytes above 0x7E show that the data travels by its size and not as text.
  std::vector<std::uint8_t> bytes = {0x00, 0x01, 0x02, 0xFF, 0x7F};
  IpcMessage oneWay{};
  oneWay.sessionId = 3;
  oneWay.id = 35;
  oneWay.size = static_cast<std::uint16_t>(bytes.size());
  oneWay.data = bytes.data();
  // Repeated until a send succeeds, since the client may not be connected yet when StartClient
  // returns. The question below then needs no retry.
  EXPECT_TRUE(WaitUntil([&] { return SendMsgToServer(client, &oneWay, nullptr); }));
  IpcMessage ask{};
  ask.sessionId = 3;
  ask.id = tray::ID_QUERY_NETWORK_IN_USE;
  ask.wait = 1;
  IpcMessage reply{};
  ASSERT_TRUE(SendMsgToServer(client, &ask, &reply));
  EXPECT_EQ(reply.id, tray::ID_QUERY_NETWORK_IN_USE);
  ASSERT_EQ(reply.size, 1);
  EXPECT_EQ(static_cast<const std::uint8_t*>(reply.data)[0], 1) << "the network is in use, cmsim's first answer";
  // The reply's data is the caller's to free, so it is read first.
  FreeMsgData(reply.data);

  // A successful send does not show that cmsim has recorded the message, so both are awaited
  // before the list is read by index.
  ASSERT_TRUE(cmsim.WaitForTrayMessages(2));
  const auto atCmsim = cmsim.TrayMessages();
  EXPECT_EQ(atCmsim[0]["session"].GetInt(), 3);
  EXPECT_EQ(atCmsim[0]["id"].GetInt(), 35);
  EXPECT_EQ(atCmsim[0]["size"].GetInt(), 5);
  EXPECT_STREQ(atCmsim[0]["data"].GetString(), "000102ff7f");
  EXPECT_EQ(atCmsim[1]["id"].GetInt(), tray::ID_QUERY_NETWORK_IN_USE);
  EXPECT_EQ(atCmsim[1]["wait"].GetInt(), 1);

  // And back: cmsim sends to the newest client.
  ASSERT_EQ(cmsim.Command(L"send 11 --data 0a0b0c0d").exitCode, 0u);
  // Takes the lock anew for each poll and releases it in between; holding it while waiting would
  // block the callback that is to add the message.
  EXPECT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> hold(side.lock);
    return !side.received.empty();
  }));
  {
    std::lock_guard<std::mutex> hold(side.lock);
    ASSERT_EQ(side.received.size(), 1u);
    EXPECT_EQ(side.received[0].first, 11);
    EXPECT_EQ(side.received[0].second, "0a0b0c0d");
  }
  StopClient(client);
}

}  // namespace
}  // namespace engb::test
