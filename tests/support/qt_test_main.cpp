#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>

int main(int argc, char** argv) {
  // The locale QApplication takes from the environment, taken before gtest makes the tables of
  // cases: the system's reasons they expect (strerror) read as the windows show them, in the
  // user's language.
  std::setlocale(LC_ALL, "");
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests, as CTest's discovery does at build time, must work without a display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  QApplication application(argc, argv);
  // As in the program: windows end through unloading, not when the last visible one closes.
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
