/*
 * Prepares the process's descriptors, signal handlers and streams, then hands the arguments to
 * RunCommand, whose result is the exit status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "crd2pandrel/command.h"
#include "crd2pandrel/interrupt.h"
#include "crd2pandrel/streams.h"
#include "pandrel/platform.h"
#include "pandrel/standard_descriptors.h"

int main(int argc, char** argv) {
  pandrel::OpenClosedStandardDescriptors();
  pandrel::cli::InstallInterruptHandlers();
  pandrel::platform::PrepareStandardStreams();
  // Its own buffer over the descriptor, so that a failed write can say why.
  pandrel::cli::DescriptorOutputBuffer out_buffer(1);
  std::ostream out(&out_buffer);
  std::vector<std::string> arguments = pandrel::platform::CommandLineArguments(argc, argv);
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  // Closes the list as argv is closed. The pointers lead into the strings of `arguments`, which
  // must stay unchanged while RunCommand runs.
  pointers.push_back(nullptr);
  const pandrel::cli::CommandStreams streams{
      std::cin, out, std::cerr, pandrel::platform::IsTerminal(0), pandrel::platform::IsTerminal(1)};
  return pandrel::cli::RunCommand(static_cast<int>(arguments.size()), pointers.data(), streams);
}
