// Sine and cosine that give the same bits on every build. The C libraries
// of Linux, Windows and the page's toolchain each round some results
// differently in the last bit; layouts place entities with these, and a
// project made from the same inputs must be the same file everywhere.
#pragma once

namespace cv {

double sine(double x);
double cosine(double x);

}  // namespace cv
