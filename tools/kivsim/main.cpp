// kivsim: plays Kiv, the antivirus product's client component, against the
// Engbridge service (see README.md beside this file).
#include "tools/kivsim/console.h"
#include "tools/kivsim/control_client.h"
#include "tools/kivsim/core/command_line.h"
#include "tools/kivsim/serve.h"

using namespace engb::kivsim;

int wmain(int argc, wchar_t** argv) {
  UseBinaryOutput();
  std::string error;
  const auto options = ParseCommandLine(Utf8Arguments(argc, argv), &error);
  if (!options) {
    PrintError("kivsim: " + error + "\n\n" + UsageText());
    return kExitUsage;
  }
  switch (options->verb) {
    case Verb::Help:
      PrintOut(UsageText());
      return kExitOk;
    case Verb::Serve:
      return RunServe(*options);
    default:
      return RunClient(*options);
  }
}
