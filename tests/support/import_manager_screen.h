#pragma once

// The real program's import manager as an X screen shows it to the tests that drive it: where
// Save as stands, and when an import has come to its end.

#include <algorithm>
#include <chrono>

#include "x_session.h"

namespace pandrel::screen {

// Save as on the import manager, on screen.
inline Rect SaveAsButton(const Window& manager) {
  const Rect button = TwipsRect(3720, 3060, 1095, 375);
  return {manager.client.x + button.x, manager.client.y + button.y, button.width, button.height};
}

// Whether the import manager's import came to a good end: Save as then blinks (unless it has the
// focus), and blanked it shows the window's plain face. A window not painted yet may show plain
// too, so the button is seen drawn first.
inline bool WaitUntilImported(const XSession& x, const Window& manager,
                              std::chrono::milliseconds timeout = kPatience) {
  const Rect button = SaveAsButton(manager);
  const auto plain = [&button](const Picture& screen) {
    const Picture part = screen.Cut(button);
    return std::all_of(part.pixels.begin(), part.pixels.end(),
                       [&part](std::uint32_t pixel) { return pixel == part.pixels.front(); });
  };
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  if (!x.WaitForScreen([&plain](const Picture& screen) { return !plain(screen); }, timeout)) {
    return false;
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return x.WaitForScreen(plain, std::max(left, std::chrono::milliseconds(0)));
}

}  // namespace pandrel::screen
