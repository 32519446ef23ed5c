#include <gtest/gtest.h>

#include "harness/test_env.h"

int main(int argc, char** argv) {
  tbtest::SetUpHeadlessEnvironment();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
