/*
 * Holds the current host, unowned; setHost() must precede host().
 */
#include "host/Host.hpp"

namespace cv {

namespace {
Host* current = nullptr;
}

Host& host() { return *current; }
void setHost(Host* h) { current = h; }

}  // namespace cv
