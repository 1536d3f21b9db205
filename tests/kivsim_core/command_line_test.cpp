/*
 * Feeds whole command lines to ParseCommandLine and checks the Options that come back, or the
 * error text when none do. Split turns a line into words and Parse hands them on, with the verb as
 * the first word and no program name before it. Two tests cover accepted lines, for the serve verb
 * and for the client verbs; the last covers lines that must be refused with a message that names
 * the cause.
 */
#include "tools/kivsim/core/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace engb::kivsim {
namespace {

// Cuts at whitespace and knows no quoting, so an argument in these tests cannot contain a blank;
// the JSON given to "send --json" is written without blanks for that reason. An empty line gives
// an empty vector, which is the "no verb given" case.
std::vector<std::string> Split(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::optional<Options> Parse(const std::string& line, std::string* error = nullptr) {
  // Gives ParseCommandLine a valid place for its message even when the caller does not ask for
  // one.
  std::string ignored;
  return ParseCommandLine(Split(line), error != nullptr ? error : &ignored);
}

TEST(CommandLine, ServeTakesDefaultsAndEveryOption) {
  const auto defaults = Parse("serve");
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->verb, Verb::Serve);
  EXPECT_EQ(defaults->serve.kivPort, 10107);
  EXPECT_EQ(defaults->serve.servicePort, 14107);
  EXPECT_EQ(defaults->controlPort, 10108);
  EXPECT_EQ(defaults->serve.journalFile, "kivsim.jsonl");
  EXPECT_EQ(defaults->serve.repliesFile, "");
  EXPECT_EQ(defaults->serve.replyTimeoutMs, 5000u);
  EXPECT_FALSE(defaults->serve.loginAtStart);
  EXPECT_TRUE(defaults->serve.loginOnRelogin);

  // The ports, file names and timeout differ from the defaults checked above, so an option that is
  // accepted but not stored shows up. The switches turn their defaults round: --login sets a flag
  // that starts false, --no-relogin clears one that starts true.
  const auto all = Parse(
      "serve --kiv-port 12000 --service-port 14200 --control-port 12001 --replies r.json --journal j.jsonl "
      "--nexcrypt C:\\av\\nexcrypt.dll --reply-timeout 800 --login --no-relogin --journal-passwords");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->serve.kivPort, 12000);
  EXPECT_EQ(all->serve.servicePort, 14200);
  EXPECT_EQ(all->controlPort, 12001);
  EXPECT_EQ(all->serve.repliesFile, "r.json");
  EXPECT_EQ(all->serve.journalFile, "j.jsonl");
  EXPECT_EQ(all->serve.nexcryptPath, "C:\\av\\nexcrypt.dll");
  EXPECT_EQ(all->serve.replyTimeoutMs, 800u);
  EXPECT_TRUE(all->serve.loginAtStart);
  EXPECT_FALSE(all->serve.loginOnRelogin);
  EXPECT_TRUE(all->serve.journalPasswords);
  EXPECT_FALSE(defaults->serve.journalPasswords);
}

TEST(CommandLine, ClientVerbs) {
  const auto login = Parse("login --control-port 9000 --port-form text --no-pubkey");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->verb, Verb::Login);
  EXPECT_EQ(login->controlPort, 9000);
  EXPECT_EQ(login->login.portForm, PortForm::Text);
  EXPECT_FALSE(login->login.sendPublicKey);

  const auto file = Parse("send --as-is events\\status.json");
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->asIs);
  EXPECT_EQ(file->file, "events\\status.json");

  const auto command = Parse("send --command status --data {}");
  ASSERT_TRUE(command);
  EXPECT_EQ(command->command, "status");
  EXPECT_EQ(command->data, "{}");
  // Stays unset when --command is the source, which keeps the two ways of giving a command apart.
  EXPECT_FALSE(command->json);

  const auto json = Parse("send --json {\"command\":\"status\"}");
  ASSERT_TRUE(json);
  EXPECT_EQ(json->json, "{\"command\":\"status\"}");

  const auto off = Parse("relogin-mode off");
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->reloginOn);
  EXPECT_TRUE(Parse("relogin-mode on")->reloginOn);

  const auto status = Parse("status --wait 15");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->waitSeconds, 15u);
  EXPECT_EQ(Parse("replies r.json")->file, "r.json");
  EXPECT_EQ(Parse("quit")->verb, Verb::Quit);
  EXPECT_EQ(Parse("logout")->verb, Verb::Logout);
  EXPECT_EQ(Parse("help")->verb, Verb::Help);
}

TEST(CommandLine, WrongLinesSayWhatIsWrong) {
  struct Case {
    const char* line;
    const char* error;
  };
  // The numbers stand one step outside their ranges: 0 and 65536 for ports 1 to 65535, 601 for a
  // wait of 0 to 600. A number with a tail, such as 10107x, is refused as a whole instead of being
  // read as 10107. An option that exists but belongs to another verb gets a different message from
  // an unknown one, and "send" rejects no source, two files, or a file together with --command in
  // the same words.
  const Case cases[] = {
      {"", "no verb given"},
      {"serves", "unknown verb \"serves\""},
      {"serve --kiv-port", "option --kiv-port needs a value"},
      {"serve --kiv-port 0", "--kiv-port must be a port number from 1 to 65535"},
      {"serve --kiv-port 65536", "--kiv-port must be a port number from 1 to 65535"},
      {"serve --kiv-port -5", "--kiv-port must be a port number"},
      {"serve --kiv-port 10107x", "--kiv-port must be a port number"},
      {"serve --reply-timeout 0", "--reply-timeout must be a number of milliseconds"},
      {"serve --bogus", "unknown option --bogus"},
      {"serve extra", "unexpected argument \"extra\""},
      {"login --kiv-port 5", "option --kiv-port does not belong to verb \"login\""},
      {"serve --no-pubkey", "option --no-pubkey does not belong to verb \"serve\""},
      {"login --port-form digits", "--port-form must be number, text or none"},
      {"send", "send needs exactly one of"},
      {"send a.json b.json", "send needs exactly one of"},
      {"send a.json --command status", "send needs exactly one of"},
      {"send a.json --data {}", "--data goes with --command"},
      {"replies", "replies needs one file"},
      {"relogin-mode maybe", "relogin-mode needs on or off"},
      {"status --wait 601", "--wait must be a number of seconds from 0 to 600"},
      {"help --control-port 5", "does not belong to verb \"help\""},
  };
  for (const Case& c : cases) {
    // A fresh string per line, so a message left by an earlier case cannot satisfy the search
    // below.
    std::string error;
    EXPECT_FALSE(Parse(c.line, &error)) << c.line;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.line << ": " << error;
  }
}

}  // namespace
}  // namespace engb::kivsim
