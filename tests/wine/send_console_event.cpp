// send_console_event.exe FOLDER COMMAND...: starts COMMAND on a console it shares, waits until a
// hidden file (a name starting with a dot) appears in FOLDER, then presses Ctrl+C on the console
// and ends with COMMAND's exit status. 200: COMMAND ended before the file appeared; 201: it could
// not be started; 202: the event could not be sent. (Wine 8 sends no Ctrl+Break this way.)

// clang-format off
#include <windows.h>
// clang-format on

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

bool HiddenFileIn(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((folder + L"\\.*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool any = false;
  do {
    any = any ||
          (std::wcscmp(found.cFileName, L".") != 0 && std::wcscmp(found.cFileName, L"..") != 0);
  } while (!any && FindNextFileW(search, &found));
  FindClose(search);
  return any;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring folder = argv[1];
  std::wstring command;
  for (int i = 2; i < argc; ++i) {
    if (!command.empty()) command += L' ';
    command += L'"';
    command += argv[i];
    command += L'"';
  }
  // Started without a console of its own, the helper makes one for the command to share.
  if (GetConsoleWindow() == nullptr) AllocConsole();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return 201;
  }
  while (!HiddenFileIn(folder)) {
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) return 200;
    Sleep(1);
  }
  // The event reaches every process of the console, this one too, which lets it pass.
  SetConsoleCtrlHandler(nullptr, TRUE);
  const BOOL sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  if (!sent) {
    std::fwprintf(stderr, L"GenerateConsoleCtrlEvent failed: error %lu\n", GetLastError());
    TerminateProcess(process.hProcess, 1);
    return 202;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
