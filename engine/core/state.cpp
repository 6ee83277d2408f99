#include "core/state.hpp"

namespace cv {

State S;

}  // namespace cv
