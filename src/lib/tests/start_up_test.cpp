#include <gtest/gtest.h>

#include <stdexcept>

#include "kelvora/app/run.hpp"

// A configuration that cannot be built ends the process with status 101 and
// one line, before any window exists (no display is needed to see it).
TEST(StartUpDeathTest, FailingConfigurationThreadEndsWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(kelvora::app::run_with([]() -> kelvora::config::AppConfig {
                throw std::runtime_error("broken configuration");
              }),
              testing::ExitedWithCode(101),
              "^the generated application context failed during its creation\n$");
}

// Without a display the shell cannot build the application: status 101.
TEST(StartUpDeathTest, NoDisplayEndsWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        kelvora::app::run();
      },
      testing::ExitedWithCode(101), "error while running the application: ");
}
