#include "pandrel/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace pandrel {

void OpenClosedStandardDescriptors() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, since the ones below it are open by now.
    const int opened = ::open("/dev/null", O_RDONLY);
    if (opened == fd) continue;
    if (opened < 0 || ::dup2(opened, fd) != fd) ::_exit(127);
    ::close(opened);
  }
}

}  // namespace pandrel
