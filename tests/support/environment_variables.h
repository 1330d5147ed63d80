/*
 * Overrides environment variables and undoes it on destruction: the first Set of a name saves the
 * value it had, or that it had none, and later ones leave that alone.
 */
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace pandrel::testing {

// Sets environment variables for one test and puts the old values back.
class EnvironmentVariables {
 public:
  EnvironmentVariables() = default;
  EnvironmentVariables(const EnvironmentVariables&) = delete;
  EnvironmentVariables& operator=(const EnvironmentVariables&) = delete;

  void Set(const char* name, const char* value) {
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvironmentVariables() {
    // Each name is already in the map, so Set adds nothing to it while this loop walks it.
    for (const auto& [name, value] : saved_) Set(name.c_str(), value ? value->c_str() : nullptr);
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace pandrel::testing
