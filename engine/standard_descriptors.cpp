/*
 * Passes the opening of closed standard streams to the platform layer.
 */
#include "pandrel/standard_descriptors.h"

#include "pandrel/platform.h"

namespace pandrel {

void OpenClosedStandardDescriptors() noexcept {
  platform::OpenClosedStandardStreams();
}

}  // namespace pandrel
