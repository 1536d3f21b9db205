// kivsim's command line: one verb, then its options.
//
//   kivsim serve [--kiv-port P] [--service-port S] [--control-port C]
//                [--replies FILE] [--journal FILE] [--nexcrypt DLL]
//                [--reply-timeout MS] [--login] [--no-relogin] [--journal-passwords]
//   kivsim login [--control-port C] [--port-form number|text|none] [--no-pubkey]
//   kivsim logout [--control-port C]
//   kivsim send [--control-port C] [--as-is] FILE | --json TEXT | --command NAME [--data JSON]
//   kivsim replies [--control-port C] FILE
//   kivsim relogin-mode [--control-port C] on|off
//   kivsim status [--control-port C] [--wait SECONDS]
//   kivsim quit [--control-port C]
//   kivsim help
#pragma once

#include "tools/kivsim/core/auth_texts.h"
#include "tools/kivsim/core/wire_texts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engb::kivsim {

// Exit codes of every verb.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;       // kivsim or the service could not do it
inline constexpr int kExitUsage = 2;        // the command line is wrong
inline constexpr int kExitUnreachable = 3;  // no kivsim answers at the control port

enum class Verb { Serve, Login, Logout, Send, Replies, ReloginMode, Status, Quit, Help };

struct ServeOptions {
  std::uint16_t kivPort = kDefaultKivPort;
  std::uint16_t servicePort = kDefaultServicePort;
  std::string repliesFile;              // empty: built-in replies only
  std::string journalFile = "kivsim.jsonl";
  std::string nexcryptPath;             // empty: nexcrypt.dll beside kivsim.exe
  unsigned replyTimeoutMs = 5000;       // how long to wait for the service's answer
  bool loginAtStart = false;
  bool loginOnRelogin = true;
  bool journalPasswords = false;        // journal "password" values too
};

struct Options {
  Verb verb = Verb::Help;
  std::uint16_t controlPort = kDefaultControlPort;
  ServeOptions serve;
  LoginOptions login;                   // login
  bool asIs = false;                    // send
  std::string file;                     // send, replies
  std::optional<std::string> json;      // send --json
  std::optional<std::string> command;   // send --command
  std::optional<std::string> data;      // send --data
  bool reloginOn = true;                // relogin-mode
  unsigned waitSeconds = 0;             // status --wait
};

// The options of a command line (the arguments after the program name, as
// UTF-8); nothing, with *error set, when it is not a valid one.
std::optional<Options> ParseCommandLine(const std::vector<std::string>& args, std::string* error);

std::string UsageText();

}  // namespace engb::kivsim
