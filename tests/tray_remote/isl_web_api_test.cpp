#include "tray/remote/isl_web_api.h"

#include "tests/support/log_capture.h"
#include "tests/tray_remote/web_api_stub.h"
#include "tests/tray_remote_core/descriptor_cipher.h"
#include "tray/remote/core/remote_texts.h"
#include "tray/remote/core/session_filter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engb::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

constexpr char kUser[] = "apiuser";
constexpr char kPassword[] = "S3cret-Pa55";
constexpr char kLogin[] = "utils/login/1";
constexpr char kInfo[] = "isllight/session/info/1";

class IslWebApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stub_.AddAccount(kUser, kPassword);
    stub_.SetSessionStatus("8842", "active");
    stub_.SetSessionStatus("9913", "finished");
  }

  // Descriptors differ between tests in database id, password and user; name, key part and start
  // time stay fixed because no test here depends on them.
  static std::string Session(const std::string& databaseId, const std::string& password = kPassword,
                             const std::string& user = kUser) {
    return MakeDescriptor("Jane Doe (helpdesk)", databaseId, "k7Qe2Lm9", user, password, "1714557600");
  }

  // No log line carries a password.
  void ExpectNoPasswordLogged(const std::vector<std::string>& passwords) const {
    for (const auto& line : log_.Lines()) {
      for (const auto& pw : passwords) EXPECT_THAT(line, ::testing::Not(HasSubstr(pw)));
    }
  }

  WebApiStub stub_;
  LogCapture log_;
};

TEST_F(IslWebApiTest, LogsInAndAsksForTheSessionOverHttp) {
  // The first argument is the caller's abort flag; null means that there is none to watch.
  CIslWebApi api(nullptr, stub_.BaseUrl());
  bool active = false;
  ASSERT_TRUE(api.GetSessionInfo(Session("8842").c_str(), &active));
  EXPECT_TRUE(active);

  const auto logins = stub_.Requests(kLogin);
  ASSERT_THAT(logins, SizeIs(1));
  EXPECT_EQ(logins[0].target, "/api/v1/?method=utils/login/1&he=JSON1&heo=JSON1");
  // The descriptor carries the password encrypted, while the login body must hold it in plain
  // form, so this also checks the decryption.
  EXPECT_EQ(logins[0].body, "{\"user\": \"apiuser\",\"pwd\": \"S3cret-Pa55\"}");

  const auto infos = stub_.Requests(kInfo);
  ASSERT_THAT(infos, SizeIs(1));
  ASSERT_THAT(stub_.IssuedSessionIds(), SizeIs(1));
  const std::string sid = stub_.IssuedSessionIds()[0];
  EXPECT_EQ(api.SessionId(), sid);
  // Compared as a whole string, so the order of the parameters counts: the session id goes between
  // the method and the two encoding parameters.
  EXPECT_EQ(infos[0].target, "/api/v1/?method=isllight/session/info/1&hs=" + sid + "&he=JSON1&heo=JSON1");
  EXPECT_EQ(infos[0].body, "{\"databaseId\": \"8842\",\"rights\": \"show\"}");
  ExpectNoPasswordLogged({kPassword});
}

TEST_F(IslWebApiTest, TheFirstSessionIdServesEveryFurtherDescriptor) {
  CIslWebApi api(nullptr, stub_.BaseUrl());
  // Before each query the flag holds the opposite of the expected answer or is checked after a
  // change, which shows that the client writes it for an inactive session too.
  bool active = true;
  ASSERT_TRUE(api.GetSessionInfo(Session("8842").c_str(), &active));
  EXPECT_TRUE(active);
  ASSERT_TRUE(api.GetSessionInfo(Session("9913").c_str(), &active));
  EXPECT_FALSE(active) << "status \"finished\"";
  // Credentials of a later descriptor are not used while the id is held.
  ASSERT_TRUE(api.GetSessionInfo(Session("8842", "wrong password").c_str(), &active));
  EXPECT_TRUE(active);

  EXPECT_THAT(stub_.Requests(kLogin), SizeIs(1));
  const auto infos = stub_.Requests(kInfo);
  ASSERT_THAT(infos, SizeIs(3));
  // Three queries with one login between them: each must carry the first id that was issued.
  for (const auto& r : infos) EXPECT_EQ(r.query.at("hs"), stub_.IssuedSessionIds().at(0));
}

// Two cases are refused by the service after one request, and two fail while the descriptor is
// being read, before anything is sent.
TEST_F(IslWebApiTest, ALoginThatIsNotOkGivesNoSessionAndNoQuery) {
  const struct {
    const char* what;
    std::string descriptor;
    size_t loginRequests;
  } cases[] = {
      {"wrong password", Session("8842", "S3cret-Pa56"), 1},
      {"unknown user", Session("8842", kPassword, "someone"), 1},
      // Encrypted with other key parts than the descriptor carries: the
      // decryption fails and nothing is sent.
      {"wrong key", "S|Jane|8842|k7Qe2Lm9|apiuser|" + EncryptPassword(kPassword, std::string(24, 'x'), "12345678"),
       0},
      {"no password field", "S|Jane|8842|k7Qe2Lm9|apiuser", 0},
  };
  for (const auto& c : cases) {
    WebApiStub stub;
    stub.AddAccount(kUser, kPassword);
    stub.SetSessionStatus("8842", "active");
    CIslWebApi api(nullptr, stub.BaseUrl());
    EXPECT_FALSE(api.LoginAndGetSessionId(c.descriptor.c_str())) << c.what;
    EXPECT_THAT(api.SessionId(), IsEmpty()) << c.what;

    bool active = true;
    EXPECT_FALSE(api.GetSessionInfo(c.descriptor.c_str(), &active)) << c.what;
    EXPECT_FALSE(active) << c.what;
    // The direct login and the status query each try to log in, since the failed first attempt
    // leaves no id behind. A wrong password therefore makes 2 * 1 = 2 requests and a wrong key 2 *
    // 0 = 0. The count must be taken before the list filter below, which may try once more.
    EXPECT_THAT(stub.Requests(kLogin), SizeIs(2 * c.loginRequests)) << c.what;
    EXPECT_THAT(stub.Requests(kInfo), IsEmpty()) << c.what;

    // In the session list such a session counts as not active.
    std::vector<std::string> list = {c.descriptor};
    engb::remote::KeepActiveSessions(list, api);
    EXPECT_THAT(list, IsEmpty()) << c.what;
  }
  ExpectNoPasswordLogged({kPassword, "S3cret-Pa56"});
}

TEST_F(IslWebApiTest, AReplyWithoutStatusClearsTheSessionIdAndTheNextQueryLogsInAgain) {
  CIslWebApi api(nullptr, stub_.BaseUrl());
  bool active = false;
  ASSERT_TRUE(api.GetSessionInfo(Session("8842").c_str(), &active));
  const std::string first = api.SessionId();

  // The client still holds its id and cannot know that the service has dropped it; it finds out
  // from the next reply.
  stub_.ExpireWebSessions();
  active = true;
  // The failing call does not log in again by itself. It clears the id, and the call after it
  // makes the second login.
  EXPECT_FALSE(api.GetSessionInfo(Session("8842").c_str(), &active));
  EXPECT_FALSE(active);
  EXPECT_THAT(api.SessionId(), IsEmpty());
  EXPECT_THAT(log_.Messages(engb::remote::kLogSessionInfoFailed), SizeIs(1));

  ASSERT_TRUE(api.GetSessionInfo(Session("8842").c_str(), &active));
  EXPECT_TRUE(active);
  EXPECT_THAT(stub_.Requests(kLogin), SizeIs(2));
  EXPECT_NE(api.SessionId(), first);

  // A session the service does not know is answered without status too.
  EXPECT_FALSE(api.GetSessionInfo(Session("4040").c_str(), &active));
  EXPECT_THAT(api.SessionId(), IsEmpty());
  EXPECT_THAT(log_.Messages(engb::remote::kLogSessionInfoFailed), SizeIs(2));
}

TEST_F(IslWebApiTest, AnInvalidAddressFailsEveryRequestWithoutSendingOne) {
  const std::string withoutSlash = "http://127.0.0.1:" + std::to_string(stub_.port());
  // The first address has no slash after the port, the second has one only inside its query part,
  // and the third is empty.
  for (const std::string& base : {withoutSlash, withoutSlash + "?x=a/b", std::string()}) {
    CIslWebApi api(nullptr, base);
    EXPECT_FALSE(api.LoginAndGetSessionId(Session("8842").c_str())) << base;
    bool active = true;
    EXPECT_FALSE(api.GetSessionInfo(Session("8842").c_str(), &active)) << base;
    EXPECT_FALSE(active);
  }
  // Three addresses with two calls each give six entries.
  EXPECT_THAT(log_.Messages(engb::remote::kLogLoginInvalidUrl), SizeIs(6));
  EXPECT_THAT(stub_.Requests(), IsEmpty());
}

TEST_F(IslWebApiTest, AnUnreachableServiceFailsTheConnection) {
  std::string base;
  {
    WebApiStub gone;
    base = gone.BaseUrl();
  }
  CIslWebApi api(nullptr, base);
  bool active = true;
  EXPECT_FALSE(api.GetSessionInfo(Session("8842").c_str(), &active));
  EXPECT_FALSE(active);
  EXPECT_THAT(log_.Messages(engb::remote::kLogOpenConnectionFailed), SizeIs(1));
}

TEST_F(IslWebApiTest, UserNameAndPasswordReachTheServiceExactlyAsGiven) {
  const std::string user = "o'brien \"admin\"\\ops";
  // Quotes, a backslash, a tab and a piece that looks like another JSON member: copied unescaped
  // into the login body, this would end the string early and change the user. The login succeeds
  // only if the service reads back the same pair.
  const std::string password = "p\"w\\d\",\"user\": \"x\t}";
  stub_.AddAccount(user, password);
  CIslWebApi api(nullptr, stub_.BaseUrl());
  ASSERT_TRUE(api.LoginAndGetSessionId(Session("8842", password, user).c_str()));
  EXPECT_THAT(api.SessionId(), ::testing::Not(IsEmpty()));
  ExpectNoPasswordLogged({password});
}

TEST_F(IslWebApiTest, TheCallersAbortFlagStopsTheExchange) {
  // Set before the first call, so that not even the login may go out.
  std::atomic<bool> abort{true};
  CIslWebApi api(&abort, stub_.BaseUrl());
  bool active = true;
  EXPECT_FALSE(api.GetSessionInfo(Session("8842").c_str(), &active));
  EXPECT_FALSE(active);
  EXPECT_THAT(stub_.Requests(), IsEmpty());
}

TEST_F(IslWebApiTest, WithoutADescriptorNothingHappens) {
  CIslWebApi api(nullptr, stub_.BaseUrl());
  bool active = true;
  EXPECT_FALSE(api.GetSessionInfo(nullptr, &active));
  // Both entry points have to turn down a null descriptor before any request is made.
  EXPECT_FALSE(api.LoginAndGetSessionId(nullptr));
  EXPECT_THAT(stub_.Requests(), IsEmpty());
}

}  // namespace
}  // namespace engb::test
