/*
 * Tunes the allocator, then enters run(), which never returns.
 */
#include "kelvora/allocator_tuning.hpp"
#include "kelvora/app/run.hpp"

int main() {
  kelvora::tune_allocator();
  kelvora::app::run();
}
