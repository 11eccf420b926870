#include "kelvora/app/run.hpp"

int main() {
  kelvora::app::run();
}
