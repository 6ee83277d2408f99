#include "core/trig.hpp"

#include <cmath>
#include <cstdint>

namespace cv {

namespace {

// Minimax polynomials on [-π/4, π/4] (the classic fdlibm coefficients),
// evaluated in plain double arithmetic: no library call, no fused step.
double kernelSin(double x, double tail) {
  constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                   S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                   S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
  const double z = x * x, v = z * x;
  const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
  return x - ((z * (0.5 * tail - v * r) - tail) - v * S1);
}

double kernelCos(double x, double tail) {
  constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                   C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                   C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
  const double z = x * x, w = z * z;
  const double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
  const double hz = 0.5 * z, one = 1.0 - hz;
  return one + (((1.0 - one) - hz) + (z * r - x * tail));
}

int exponentOf(double x) {
  int e = 0;
  std::frexp(x, &e);
  return e;
}

// x = n·π/2 + (head + tail), |head + tail| ≤ π/4 give or take, with π/2 in
// three parts so that the subtraction stays exact for the angles a layout
// uses (any |x| below 2^20·π/2).
struct Reduced {
  int quadrant;
  double head, tail;
};

Reduced reduce(double x) {
  constexpr double kToInt = 6755399441055744.0;  // 1.5 · 2^52: rounds to an integer
  constexpr double kInvPio2 = 6.36619772367581382433e-01;
  constexpr double P1 = 1.57079632673412561417e+00, P1t = 6.07710050650619224932e-11;
  constexpr double P2 = 6.07710050630396597660e-11, P2t = 2.02226624879595063154e-21;
  constexpr double P3 = 2.02226624871116645580e-21, P3t = 8.47842766036889956997e-32;
  const double fn = (x * kInvPio2 + kToInt) - kToInt;
  double r = x - fn * P1, w = fn * P1t, head = r - w;
  const int ex = exponentOf(x);
  if (ex - exponentOf(head) > 16) {  // much cancelled: take π/2's next bits
    double t = r;
    w = fn * P2;
    r = t - w;
    w = fn * P2t - ((t - r) - w);
    head = r - w;
    if (ex - exponentOf(head) > 49) {
      t = r;
      w = fn * P3;
      r = t - w;
      w = fn * P3t - ((t - r) - w);
      head = r - w;
    }
  }
  return {static_cast<int>(static_cast<std::int64_t>(fn) & 3), head, (r - head) - w};
}

}  // namespace

double sine(double x) {
  if (!std::isfinite(x)) return std::nan("");
  if (std::fabs(x) > 1.6e6) return std::sin(x);  // no layout angle is this large
  const Reduced r = reduce(x);
  switch (r.quadrant) {
    case 0: return kernelSin(r.head, r.tail);
    case 1: return kernelCos(r.head, r.tail);
    case 2: return -kernelSin(r.head, r.tail);
    default: return -kernelCos(r.head, r.tail);
  }
}

double cosine(double x) {
  if (!std::isfinite(x)) return std::nan("");
  if (std::fabs(x) > 1.6e6) return std::cos(x);
  const Reduced r = reduce(x);
  switch (r.quadrant) {
    case 0: return kernelCos(r.head, r.tail);
    case 1: return -kernelSin(r.head, r.tail);
    case 2: return -kernelCos(r.head, r.tail);
    default: return kernelSin(r.head, r.tail);
  }
}

}  // namespace cv
