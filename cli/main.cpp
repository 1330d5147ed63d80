#include <unistd.h>

#include <iostream>

#include "crd2pandrel/command.h"
#include "crd2pandrel/interrupt.h"
#include "crd2pandrel/streams.h"
#include "pandrel/standard_descriptors.h"

int main(int argc, char** argv) {
  pandrel::OpenClosedStandardDescriptors();
  pandrel::cli::InstallInterruptHandlers();
  // Its own buffer over the descriptor, so that a failed write can say why.
  pandrel::cli::DescriptorOutputBuffer out_buffer(STDOUT_FILENO);
  std::ostream out(&out_buffer);
  const pandrel::cli::CommandStreams streams{std::cin, out, std::cerr, ::isatty(STDIN_FILENO) == 1,
                                             ::isatty(STDOUT_FILENO) == 1};
  return pandrel::cli::RunCommand(argc, argv, streams);
}
