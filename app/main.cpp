// Moons of Orvanth: a 3D viewer of the gas giant Orvanth and its four large moons.

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>

#include "app/CommandLine.h"
#include "app/DisplayCheck.h"
#include "app/Environment.h"
#include "app/LastResort.h"
#include "app/Startup.h"

namespace {

int Run(int argc, char** argv) {
  // Before anything changes the environment: the programs the viewer starts get the user's.
  orvanth::PutBackUserTunables();
  const orvanth::TUserEnvironment user = orvanth::TUserEnvironment::Record();
  // A file-size limit must fail the write with a message, not kill the viewer.
  std::signal(SIGXFSZ, SIG_IGN);

  const orvanth::TCommandLine command =
      orvanth::ParseCommandLine(std::vector<std::string>(argv + (argc > 0), argv + argc));
  switch (command.Action) {
    case orvanth::TCommandLine::TAction::Help:
    case orvanth::TCommandLine::TAction::Version:
      std::fputs(command.Output.c_str(), stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    case orvanth::TCommandLine::TAction::Fail:
      std::fprintf(stderr, "%s\n", command.Problem.c_str());
      return command.ExitStatus();
    case orvanth::TCommandLine::TAction::Run:
      break;
  }
  if (const std::string problem = orvanth::PrepareDisplay(); !problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  return RunViewer(argc, argv, user);
}

}  // namespace

int main(int argc, char** argv) {
  // First of all: a SIGTERM during start-up ends the viewer as its Exit command does.
  CatchTerminationSignals();
  std::set_terminate(orvanth::EndOnUncaughtException);
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Under an address-space limit, start-up is where memory runs out first.
    orvanth::SayOutOfMemory();
    return 1;
  }
}
