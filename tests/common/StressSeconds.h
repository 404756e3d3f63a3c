#pragma once
// How long the two-thread stress tests run: K3_STRESS_SECONDS, else one second.
#include <cstdlib>

namespace k3test
{
inline double StressSeconds()
{
  const char* s = std::getenv("K3_STRESS_SECONDS");
  const double v = s ? std::atof(s) : 0.0;
  return v > 0.0 ? v : 1.0;
}
} // namespace k3test
