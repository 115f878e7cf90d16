#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

// The viewer's tests draw into real widgets; without a display they run on
// the off-screen platform (also during test discovery at build time).
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
