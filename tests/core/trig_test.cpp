#include "core/trig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace cv {
namespace {

// Distance in units in the last place between two doubles of the same sign.
std::int64_t ulps(double a, double b) {
  if (a == b) return 0;
  std::int64_t ia = 0, ib = 0;
  std::memcpy(&ia, &a, sizeof a);
  std::memcpy(&ib, &b, sizeof b);
  if ((ia < 0) != (ib < 0)) return INT64_MAX;
  return ia > ib ? ia - ib : ib - ia;
}

TEST(Trig, WithinOneUlpOfTheLibraryOverEveryQuadrant) {
  // Angles a layout makes (i·2π/n, random turns) and the hard ones: near
  // multiples of π/2, where the reduction cancels most digits.
  auto check = [&](double x) {
    const std::int64_t ds = ulps(sine(x), std::sin(x)), dc = ulps(cosine(x), std::cos(x));
    if (std::fabs(std::sin(x)) > 1e-300) EXPECT_LE(ds, 1) << "sine(" << x << ")";
    if (std::fabs(std::cos(x)) > 1e-300) EXPECT_LE(dc, 1) << "cosine(" << x << ")";
  };
  for (int i = -200000; i <= 200000; ++i) check(i * 1e-4 * std::numbers::pi);
  for (int k = -64; k <= 64; ++k)
    for (double d : {0.0, 1e-12, -1e-12, 1e-6, -1e-6}) check(k * std::numbers::pi / 2 + d);
  for (int i = 1; i < 1000; ++i) check(i * 1234.5678);
}

TEST(Trig, ExactPointsAndSymmetry) {
  EXPECT_EQ(sine(0.0), 0.0);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(cosine(std::numbers::pi), -1.0);
  EXPECT_EQ(sine(std::numbers::pi / 2), 1.0);
  for (double x : {0.1, 1.0, 2.5, 3.9, 100.0}) {
    EXPECT_EQ(sine(-x), -sine(x));
    EXPECT_EQ(cosine(-x), cosine(x));
  }
  EXPECT_TRUE(std::isnan(sine(INFINITY)));
  EXPECT_TRUE(std::isnan(cosine(NAN)));
}

}  // namespace
}  // namespace cv
