#include <unistd.h>

#include <iostream>

#include "crd2pandrel/command.h"
#include "crd2pandrel/interrupt.h"

int main(int argc, char** argv) {
  pandrel::cli::InstallInterruptHandlers();
  const pandrel::cli::CommandStreams streams{std::cin, std::cout, std::cerr,
                                             ::isatty(STDIN_FILENO) == 1};
  return pandrel::cli::RunCommand(argc, argv, streams);
}
