#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests, as CTest's discovery does at build time, must work without a display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  QApplication application(argc, argv);
  // As in the program: windows end through unloading, not when the last visible one closes.
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
