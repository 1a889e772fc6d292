// The step limit bounds the work of one run, not only its statements: a script that spends its
// steps on exceptions, unwinding, long texts or large arrays ends with the limit error after
// about as much time as a plain loop given the same limit.
#include <gtest/gtest.h>

#include "ScalingCheck.h"
#include "ScriptTestUtil.h"

namespace {

constexpr uint64_t kLimit = 2'000'000;
// How much longer than the plain loop a script may run under the same limit.
constexpr double kWorkRatioLimit = 6.0;

// Runs src under kLimit; returns the fastest time over two runs and checks the error.
double secondsToLimit(const char* src, const char* error) {
  return testsupport::fastestSeconds(
      [&] {
        const scripttest::RunResult r = scripttest::run(QString::fromUtf8(src), kLimit);
        ASSERT_TRUE(r.compiled) << r.compileError.toStdString();
        EXPECT_FALSE(r.ran);
        EXPECT_EQ(r.runError.toStdString(), error);
      },
      2);
}

constexpr const char* kSteps = "Too many steps: the script was stopped";

TEST(ScriptLimits, EveryKindOfWorkEndsAtTheLimitInTheTimeOfAPlainLoop) {
  const double plain =
      secondsToLimit("var i: Integer; begin while True do i := i + 1; end.", kSteps);
  const struct {
    const char* name;
    const char* src;
  } cases[] = {
      {"recursion inside its own except handler",
       "procedure P; begin try P; except P; end; end; begin P; end."},
      {"recursion inside its own finally block",
       "procedure P; begin try P; finally P; end; end; begin P; end."},
      {"an exception unwinding many calls, caught in a loop",
       "procedure R(n: Integer); begin if n = 0 then raise Exception.Create('x'); R(n - 1); end;"
       "begin while True do try R(150); except end; end."},
      {"an exception raised and caught in a loop",
       "begin while True do try raise Exception.Create('x'); except end; end."},
      {"a long text searched in a loop",
       "var s: string; i: Integer; begin s := StringOfChar('x', 1000000);"
       "while True do i := Pos('y', s); end."},
      {"a long text copied in a loop",
       "var s, t: string; begin s := StringOfChar('x', 1000000); while True do t := s + 'y'; end."},
      {"a long text in a variant, upper-cased in a loop",
       "var v: Variant; s: string; begin v := StringOfChar('x', 1000000);"
       "while True do s := UpperCase(v); end."},
      {"a large array allocated in a loop",
       "var a: array of Integer; begin while True do SetLength(a, 10000); end."},
      {"a large static array copied in a loop",
       "var a, b: array[1..10000] of Integer; begin while True do b := a; end."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double ratio = secondsToLimit(c.src, kSteps) / plain;
    RecordProperty(c.name, std::to_string(ratio));
    EXPECT_LT(ratio, kWorkRatioLimit);
  }
}

}  // namespace
