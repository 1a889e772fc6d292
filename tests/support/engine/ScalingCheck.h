#pragma once
// Growth of a piece of work with the size of its input, for the tests that guard against
// quadratic behaviour: the time of an input four times larger over the time of the input, each
// the fastest of five runs. Time is the thread's own processor time, not the clock's: the tests
// run beside each other, and the moments another process holds the processor are not the work's.
#include <time.h>

#include <algorithm>

namespace testsupport {

// Processor seconds the calling thread has used.
inline double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Processor seconds of the fastest of `runs` calls of work().
template <class Work>
double fastestSeconds(Work&& work, int runs = 3) {
  double best = 1e300;
  for (int r = 0; r < runs; ++r) {
    const double start = threadSeconds();
    work();
    best = std::min(best, threadSeconds() - start);
  }
  return std::max(best, 1e-6);
}

// Time of work(4 * n) over time of work(n): near 4 for linear work, near 16 for quadratic. The
// two sizes take turns, so that a busy spell of the machine (other tests run beside this one)
// falls on both measures rather than on all the runs of one of them.
template <class Work>
double quadrupledTimeRatio(Work&& work, long long n, int runs = 5) {
  double small = 1e300, large = 1e300;
  for (int r = 0; r < runs; ++r) {
    small = std::min(small, fastestSeconds([&] { work(n); }, 1));
    large = std::min(large, fastestSeconds([&] { work(4 * n); }, 1));
  }
  return large / small;
}

// What the scaling tests accept: linear work with room for noise, far below quadratic's 16.
constexpr double kLinearRatioLimit = 6.0;

}  // namespace testsupport
