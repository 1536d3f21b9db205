// The proxy across both programs: the client manager announces a settings
// change to the tray, the tray's refresh downloads the policy's proxy script
// from a loopback server and evaluates it into the shared record, and the
// service, told of the proxy policy change, sends the record to Kiv as
// set_proxy.
#include "bridge/service_messages.h"
#include "tests/integration_tray/deskwatch_run.h"
#include "tests/tray_proxy/pac_server.h"

#include <gmock/gmock.h>

namespace engb::test {
namespace {

constexpr int kSettingsChanged = 27;
const std::string kProxyBit("\x04\x00\x00\x00", 4);
const std::string kOtherBits("\x0B\x00\x00\x00", 4);  // every bit near it, but not 4

std::string Script(const std::string& answer) {
  return "function FindProxyForURL(url, host) {\r\n  return \"" + answer + "\";\r\n}\r\n";
}

std::string CommandName(const std::string& plain) {
  rapidjson::Document command;
  command.Parse(plain.c_str());
  return command.IsObject() && command.HasMember("command") ? command["command"].GetString() : "";
}

class ProxyPathTest : public DeskwatchRun {
 protected:
  void UsePolicyScript(const std::string& url) {
    auto& allocator = document_.json().GetAllocator();
    rapidjson::Value proxy(rapidjson::kObjectType);
    proxy.AddMember("mode", 2, allocator);
    proxy.AddMember("source", 3, allocator);
    proxy.AddMember("script", rapidjson::Value(url.c_str(), allocator), allocator);
    document_.json()["policies"][0]["proxy"] = proxy;
  }
  std::vector<std::string> ProxyCommands() const {
    std::vector<std::string> commands;
    for (const auto& plain : KivCommands()) {
      const std::string name = CommandName(plain);
      if (name == "set_proxy" || name == "reset_proxy") commands.push_back(plain);
    }
    return commands;
  }

  PacServer scripts_;
};

TEST_F(ProxyPathTest, TheScriptTheTrayFindsAfterASettingsChangeReachesKivAsSetProxy) {
  ASSERT_TRUE(scripts_.listening());
  UsePolicyScript(scripts_.Url("/proxy.pac"));
  Start(/*withService=*/true);

  // The tray's start-up refresh finds no script yet.
  ASSERT_TRUE(WaitUntil([&] { return CountTrayLogged("GetProxyFromScript failed with 3") == 1; }, 30000))
      << "the start-up refresh";
  const size_t downloads = scripts_.Targets().size();
  scripts_.Serve("/proxy.pac", Script("PROXY proxy.contoso.test:8080; DIRECT"));

  // Only the proxy bit of the settings word runs the refresh; the tray
  // handles the two messages in their order.
  SendToTray(kSettingsChanged, {kOtherBits, kProxyBit});
  const std::string copied = "PROXY COPIED (host=proxy.contoso.test, port=8080, use=1)";
  ASSERT_TRUE(WaitUntil([&] { return CountTrayLogged(copied) == 1; })) << "the refresh after message 27";
  EXPECT_EQ(scripts_.Targets().size(), downloads + 1) << "one download, for the proxy bit";
  EXPECT_EQ(CountTrayLogged("GetProxyFromScript failed with 3"), 1u);

  // The service learns of the proxy policy change and reads the record.
  PostToService(bridge::kMsgPolicyChanged, 0x4);
  ASSERT_TRUE(WaitUntil([&] { return !ProxyCommands().empty(); })) << "no proxy command at Kiv";
  EXPECT_THAT(ProxyCommands(),
              testing::ElementsAre("{\"command\": \"set_proxy\",\"data\": {\"module\":\"quenvar_business\",\"proxy\": "
                                   "{\"enabled\": true,\"ip\": \"proxy.contoso.test\",\"port\": 8080,\"proxyType\": 0,"
                                   "\"AuthorizationType\": 0,\"user\": \"\",\"password\": \"\"}}}"));
}

}  // namespace
}  // namespace engb::test
