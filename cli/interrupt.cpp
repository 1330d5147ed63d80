#include "crd2pandrel/interrupt.h"

#include "pandrel/platform.h"

namespace pandrel::cli {
namespace {

// Called by PendingFile right after the temporary file exists and before anything is written
// into it. The endings were held since before its creation, so none can fall between the file
// appearing and the handler knowing its name.
void RememberTemporary(const char* path) {
  platform::ArmTemporary(path);
  platform::ReleaseEndings();
}

}  // namespace

void InstallInterruptHandlers() {
  platform::InstallEndingHandlers();
}

GuardedOutput::GuardedOutput(const std::filesystem::path& target) {
  platform::HoldEndings();
  try {
    file_.emplace(target, &RememberTemporary);
  } catch (...) {
    platform::ReleaseEndings();
    throw;
  }
}

GuardedOutput::~GuardedOutput() {
  platform::HoldEndings();
  file_.reset();
  platform::DisarmTemporary();
  platform::ReleaseEndings();
}

void GuardedOutput::Publish(bool replace) {
  file_->Publish(replace);
}

HeldEndingSignals::HeldEndingSignals() {
  platform::HoldEndings();
}

HeldEndingSignals::~HeldEndingSignals() {
  platform::ReleaseEndings();
}

}  // namespace pandrel::cli
