// The Linux launcher: no arguments, no window of its own.
#include "document.hpp"
#include "launcher.hpp"
#include "posix.hpp"

int main() {
  launcher::PosixPlatform platform;
  return launcher::run(platform, launcher::document());
}
