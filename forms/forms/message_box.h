#pragma once

#include <QString>
#include <memory>
#include <vector>

namespace forms {

// Message box styles as the windows give them, and the answer codes they read back.
namespace msgbox {
inline constexpr int kOkOnly = 0;
inline constexpr int kYesNoCancel = 3;
inline constexpr int kRetryCancel = 5;
inline constexpr int kQuestion = 32;
inline constexpr int kInformation = 64;
inline constexpr int kButtonsMask = 0x7;  // the bits of a style that choose its buttons

inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kRetry = 4;
inline constexpr int kYes = 6;
inline constexpr int kNo = 7;
}  // namespace msgbox

// Shows a modal message box and returns the code of the button pressed (Escape counts as Cancel
// where there is one). The text and the title are shown as plain text; a lone CR breaks a line
// as CR LF does. The first button is the default.
int MsgBox(const QString& text, int style, const QString& title);

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  virtual int Show(const QString& text, int style, const QString& title) = 0;
};

// Replaces the message box for as long as it lives; the previous one comes back afterwards.
class ScopedMessageBoxService {
 public:
  explicit ScopedMessageBoxService(MessageBoxService& service);
  ~ScopedMessageBoxService();
  ScopedMessageBoxService(const ScopedMessageBoxService&) = delete;
  ScopedMessageBoxService& operator=(const ScopedMessageBoxService&) = delete;

 private:
  MessageBoxService* previous_;
};

}  // namespace forms
