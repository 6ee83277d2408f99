// The demo project built on the first start: a small, plainly fictitious case.
#pragma once

#include "core/model.hpp"

namespace cv {

// A complete project, not yet stored.
Project buildDemo();

}  // namespace cv
