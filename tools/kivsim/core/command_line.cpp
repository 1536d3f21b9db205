/*
 * Turns the argument list into an Options value or one error message. Parser::Run settles the verb
 * first, because each option is checked against it, then walks the remaining arguments with next_,
 * which Value moves on when an option takes a value. Other arguments are gathered and judged by
 * Positional at the end, when it is known whether --json, --command and --data were given. The
 * first failure ends the parse and leaves its message in *error.
 */
#include "tools/kivsim/core/command_line.h"

#include <cstdlib>
#include <string_view>

namespace engb::kivsim {

namespace {

struct VerbName {
  const char* name;
  Verb verb;
};

// "--help" stands here as a verb because the first argument is looked up in this table and never
// treated as an option.
constexpr VerbName kVerbs[] = {{"serve", Verb::Serve},         {"login", Verb::Login},
                               {"logout", Verb::Logout},       {"send", Verb::Send},
                               {"replies", Verb::Replies},     {"relogin-mode", Verb::ReloginMode},
                               {"status", Verb::Status},       {"quit", Verb::Quit},
                               {"help", Verb::Help},           {"--help", Verb::Help}};

// A decimal number in [low, high], nothing else.
std::optional<unsigned long> Number(const std::string& text, unsigned long low, unsigned long high) {
  // strtoul alone would accept leading spaces, a sign and trailing text, so only digits are let
  // through. At most nine of them keep the value to 999999999, which fits a 32-bit unsigned long
  // and cannot overflow. Leading zeros count towards the nine: "0080" is 80, but "0000000080" is
  // refused.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
  if (value < low || value > high) return std::nullopt;
  return value;
}

class Parser {
 public:
  // Keeps a reference to args and the bare error pointer, so both must outlive the parser, and
  // error must not be null because every failure writes through it.
  Parser(const std::vector<std::string>& args, std::string* error) : args_(args), error_(error) {}

  std::optional<Options> Run() {
    if (args_.empty()) return Fail("no verb given");
    bool known = false;
    for (const VerbName& v : kVerbs) {
      if (args_[0] == v.name) {
        options_.verb = v.verb;
        known = true;
      }
    }
    if (!known) return Fail("unknown verb \"" + args_[0] + "\"");
    std::vector<std::string> positional;
    // next_ is a member so that Value can step over an option's value. For status --wait 5 it is 1
    // at --wait, Value moves it to 2, and the loop's increment ends the walk at 3.
    for (next_ = 1; next_ < args_.size(); ++next_) {
      const std::string& arg = args_[next_];
      // The size test leaves a bare "--" as a positional argument; so is anything with a single
      // dash, such as "-x".
      if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
        if (!Option(arg)) return std::nullopt;
      } else {
        positional.push_back(arg);
      }
    }
    if (!Positional(positional)) return std::nullopt;
    return options_;
  }

 private:
  // Fail and Refuse differ only in their return type: Fail ends Run itself, Refuse ends the
  // helpers that return bool.
  std::optional<Options> Fail(const std::string& message) {
    *error_ = message;
    return std::nullopt;
  }

  bool Refuse(const std::string& message) {
    *error_ = message;
    return false;
  }

  // Called before the option's value is read, so that an option under the wrong verb is reported
  // as such and not as lacking a value. The message quotes the verb as it was typed.
  bool For(std::initializer_list<Verb> verbs, const std::string& option) {
    for (Verb verb : verbs) {
      if (verb == options_.verb) return true;
    }
    return Refuse("option " + option + " does not belong to verb \"" + args_[0] + "\"");
  }

  // Takes the next argument whatever it looks like: --journal --login makes "--login" the journal
  // file and does not set the login flag.
  std::optional<std::string> Value(const std::string& option) {
    if (next_ + 1 >= args_.size()) {
      *error_ = "option " + option + " needs a value";
      return std::nullopt;
    }
    return args_[++next_];
  }

  bool Port(const std::string& option, std::uint16_t* port) {
    const auto value = Value(option);
    if (!value) return false;
    // The range makes the narrowing to 16 bits lossless. Port 0 is refused, and *port keeps its
    // earlier value on failure.
    const auto number = Number(*value, 1, 65535);
    if (!number) return Refuse(option + " must be a port number from 1 to 65535");
    *port = static_cast<std::uint16_t>(*number);
    return true;
  }

  bool Text(const std::string& option, std::string* text) {
    const auto value = Value(option);
    if (!value) return false;
    *text = *value;
    return true;
  }

  // Returns true once the option, and its value if it has one, is consumed. An option given twice
  // is no error; the later value overwrites the earlier.
  bool Option(const std::string& option) {
    ServeOptions& serve = options_.serve;
    // Tested ahead of the others because it belongs to every verb except help, so no list of verbs
    // is passed to For.
    if (option == "--control-port") {
      if (options_.verb == Verb::Help) return Refuse("option " + option + " does not belong to verb \"help\"");
      return Port(option, &options_.controlPort);
    }
    // The && matters: when For refuses, Port or Text does not run, so For's message is not
    // overwritten and no value is consumed.
    if (option == "--kiv-port") return For({Verb::Serve}, option) && Port(option, &serve.kivPort);
    if (option == "--service-port") return For({Verb::Serve}, option) && Port(option, &serve.servicePort);
    if (option == "--replies") return For({Verb::Serve}, option) && Text(option, &serve.repliesFile);
    if (option == "--journal") return For({Verb::Serve}, option) && Text(option, &serve.journalFile);
    if (option == "--nexcrypt") return For({Verb::Serve}, option) && Text(option, &serve.nexcryptPath);
    if (option == "--reply-timeout") {
      if (!For({Verb::Serve}, option)) return false;
      const auto value = Value(option);
      if (!value) return false;
      const auto number = Number(*value, 1, 600000);
      if (!number) return Refuse(option + " must be a number of milliseconds from 1 to 600000");
      serve.replyTimeoutMs = static_cast<unsigned>(*number);
      return true;
    }
    if (option == "--login") {
      if (!For({Verb::Serve}, option)) return false;
      serve.loginAtStart = true;
      return true;
    }
    if (option == "--no-relogin") {
      if (!For({Verb::Serve}, option)) return false;
      serve.loginOnRelogin = false;
      return true;
    }
    if (option == "--journal-passwords") {
      if (!For({Verb::Serve}, option)) return false;
      serve.journalPasswords = true;
      return true;
    }
    if (option == "--port-form") {
      if (!For({Verb::Login}, option)) return false;
      const auto value = Value(option);
      if (!value) return false;
      const auto form = ParsePortForm(*value);
      if (!form) return Refuse(option + " must be number, text or none");
      options_.login.portForm = *form;
      return true;
    }
    if (option == "--no-pubkey") {
      if (!For({Verb::Login}, option)) return false;
      options_.login.sendPublicKey = false;
      return true;
    }
    if (option == "--as-is") {
      if (!For({Verb::Send}, option)) return false;
      options_.asIs = true;
      return true;
    }
    if (option == "--json" || option == "--command" || option == "--data") {
      if (!For({Verb::Send}, option)) return false;
      // The three targets are optionals while Text fills a plain string, hence the detour.
      // Assigning engages the optional, so --json "" still counts as given in Positional.
      std::string text;
      if (!Text(option, &text)) return false;
      (option == "--json" ? options_.json : option == "--command" ? options_.command : options_.data) = text;
      return true;
    }
    if (option == "--wait") {
      if (!For({Verb::Status}, option)) return false;
      const auto value = Value(option);
      if (!value) return false;
      // Unlike the other numeric options, 0 is allowed here; it is also the default.
      const auto number = Number(*value, 0, 600);
      if (!number) return Refuse(option + " must be a number of seconds from 0 to 600");
      options_.waitSeconds = static_cast<unsigned>(*number);
      return true;
    }
    return Refuse("unknown option " + option);
  }

  bool Positional(const std::vector<std::string>& positional) {
    switch (options_.verb) {
      case Verb::Send: {
        // Counts the kinds of source, not the arguments: send a.json --json {} gives 1 + 0 + 1 = 2
        // and is refused, send alone gives 0. Two files would count as one source, so the number
        // of positional arguments is tested separately.
        const int sources = (positional.empty() ? 0 : 1) + (options_.json ? 1 : 0) + (options_.command ? 1 : 0);
        if (positional.size() > 1 || sources != 1) {
          return Refuse("send needs exactly one of: a file, --json TEXT, --command NAME");
        }
        // Reached with exactly one source, so this refuses --data beside a file or --json.
        if (options_.data && !options_.command) return Refuse("--data goes with --command");
        if (!positional.empty()) options_.file = positional[0];
        return true;
      }
      case Verb::Replies:
        if (positional.size() != 1) return Refuse("replies needs one file");
        options_.file = positional[0];
        return true;
      case Verb::ReloginMode:
        // The size test comes first because positional[0] does not exist when the list is empty.
        if (positional.size() != 1 || (positional[0] != "on" && positional[0] != "off")) {
          return Refuse("relogin-mode needs on or off");
        }
        options_.reloginOn = positional[0] == "on";
        return true;
      // The remaining verbs take no positional arguments, so a stray word is refused rather than
      // ignored.
      default:
        if (!positional.empty()) return Refuse("unexpected argument \"" + positional[0] + "\"");
        return true;
    }
  }

  const std::vector<std::string>& args_;
  std::string* error_;
  Options options_;
  // Index of the argument being handled; it starts at 1 because args_[0] is the verb.
  std::size_t next_ = 1;
};

}  // namespace

std::optional<Options> ParseCommandLine(const std::vector<std::string>& args, std::string* error) {
  return Parser(args, error).Run();
}

// Ports and exit codes are written out by hand, so a change to the defaults in ServeOptions and
// Options, to the kExit constants or to the options Parser accepts must be repeated here.
std::string UsageText() {
  return "kivsim plays Kiv, the antivirus component, against the Engbridge service.\n"
         "\n"
         "  kivsim serve [--kiv-port P] [--service-port S] [--control-port C]\n"
         "               [--replies FILE] [--journal FILE] [--nexcrypt DLL]\n"
         "               [--reply-timeout MS] [--login] [--no-relogin] [--journal-passwords]\n"
         "      Run Kiv's loopback server at 127.0.0.1:P (default 10107) and the control\n"
         "      interface at 127.0.0.1:C (default 10108) until \"kivsim quit\". The service\n"
         "      is at 127.0.0.1:S (default 14107). --login logs in at start; --no-relogin\n"
         "      answers the service's re-login requests without logging in. The journal\n"
         "      leaves password values out unless --journal-passwords is given.\n"
         "  kivsim login [--port-form number|text|none] [--no-pubkey]\n"
         "  kivsim logout\n"
         "  kivsim send [--as-is] FILE | --json TEXT | --command NAME [--data JSON]\n"
         "  kivsim replies FILE\n"
         "  kivsim relogin-mode on|off\n"
         "  kivsim status [--wait SECONDS]\n"
         "  kivsim quit\n"
         "      Drive the kivsim that serves at --control-port C (default 10108). login,\n"
         "      logout and send print the service's plain reply.\n"
         "\n"
         "Exit codes: 0 done, 1 failed, 2 wrong command line, 3 no kivsim at the control port.\n";
}

}  // namespace engb::kivsim
