/*
 * Sets up the headless environment before GoogleTest starts, and deletes the test home only when
 * the run returns 0.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "harness/test_env.h"

int main(int argc, char** argv) {
  tbtest::SetUpHeadlessEnvironment();
  testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  if (result == 0) {
    tbtest::RemoveTestHome();
  } else {
    fprintf(stderr, "the test home is kept: %s\n", tbtest::TestHome().c_str());
  }
  return result;
}
