#pragma once
// Where the process enters the application.

#include <functional>

#include "app_config/app_config.hpp"

namespace kelvora::app {

// Builds the shell, the configuration and the application and runs its main
// loop; ends the process when the loop ends or start-up fails. Never returns.
[[noreturn]] void run();

// The same with another configuration builder (start-up failure tests).
[[noreturn]] void run_with(const std::function<config::AppConfig()>& build_config);

}  // namespace kelvora::app
