// The three formatters behind Format, FormatFloat and FormatDateTime under the engine's French
// regional settings, on the parts the reference programs of lang/ cannot show (month and day
// names, the regional separators, the currency). Each expected text is what Free Pascal prints
// with the same settings.
#include <gtest/gtest.h>

#include <vector>

#include "PsCore.h"
#include "PsRuntime.h"

namespace {

class ScriptFormat : public ::testing::Test {
 protected:
  ScriptFormat() : saved_(ps::formatSettings()) { ps::formatSettings() = ps::FormatSettings(); }
  ~ScriptFormat() override { ps::formatSettings() = saved_; }

  // 2024-02-29, a Thursday, at the time given.
  static double at(int h, int n, int s, int ms) {
    double date = 0, time = 0;
    ps::tryEncodeDate(2024, 2, 29, date);
    ps::tryEncodeTime(h, n, s, ms, time);
    return date + time;
  }

 private:
  ps::FormatSettings saved_;
};

ps::FmtArg integer(int64_t v) {
  ps::FmtArg a;
  a.kind = ps::FmtArg::Int;
  a.i = v;
  return a;
}
ps::FmtArg real(double v) {
  ps::FmtArg a;
  a.kind = ps::FmtArg::Float;
  a.d = v;
  return a;
}
ps::FmtArg text(const char* v) {
  ps::FmtArg a;
  a.kind = ps::FmtArg::Str;
  a.s = QString::fromUtf8(v);
  return a;
}

TEST_F(ScriptFormat, DateTimeParts) {
  const double afternoon = at(13, 45, 30, 500);
  const struct {
    const char* format;
    double dt;
    const char* expected;
  } cases[] = {
      {"ddd dd mmm yyyy", afternoon, "jeu. 29 févr. 2024"},
      {"dddd d mmmm yy", afternoon, "jeudi 29 février 24"},
      {"ddddd", afternoon, "29/02/2024"},       // the short date format
      {"c", afternoon, "29/02/2024 13:45:30"},  // short date and long time
      {"c", at(0, 0, 0, 0), "29/02/2024"},      // no time at midnight
      {"hh:mm", afternoon, "13:45"},            // "m" after an hour: minutes
      {"h\"h\"m", afternoon, "13h45"},          // a quoted text in between
      {"m/yyyy", afternoon, "2/2024"},          // elsewhere the month
      {"hh:nn:ss.zzz", afternoon, "13:45:30.500"},
      {"h:nn am/pm", at(9, 5, 0, 0), "9:05 am"},
      {"'le' d", afternoon, "le 29"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ps::formatDateTime(QString::fromUtf8(c.format), c.dt), QString::fromUtf8(c.expected))
        << c.format;
}

TEST_F(ScriptFormat, FloatSections) {
  const struct {
    const char* format;
    double x;
    const char* expected;
  } cases[] = {
      {"0.00;(0.00);zéro", 0, "zéro"},         // the zero section
      {"0.00;(0.00)", -2.5, "(2,50)"},         // the negative section, without a sign
      {"0.00", -2.5, "-2,50"},                 // no negative section: a sign
      {"\"n°\" 000", 7, "n° 007"},             // a quoted text, zeros padding
      {"#,##0.0", 1234567.25, "1 234 567,3"},  // groups of thousands, rounding
      {"#.##", 0, ""},                         // only optional places
      {"texte", 3, "texte"},                   // no placeholder: the text alone
  };
  for (const auto& c : cases)
    EXPECT_EQ(ps::formatFloat(QString::fromUtf8(c.format), c.x), QString::fromUtf8(c.expected))
        << c.format;
}

TEST_F(ScriptFormat, TextDirectives) {
  const struct {
    const char* format;
    std::vector<ps::FmtArg> args;
    const char* expected;
  } cases[] = {
      {"%m", {real(1234.5)}, "1 234,50 €"},
      {"%n|%.1n", {real(1234567.891), real(0.25)}, "1 234 567,89|0,3"},
      {"%x|%.4x", {integer(-1), integer(255)}, "FFFFFFFF|00FF"},
      {"%u", {integer(-1)}, "4294967295"},
      {"%.3d|%.3d", {integer(-5), integer(12345)}, "-005|12345"},
      {"%-6s|%6s|", {text("ab"), text("cd")}, "ab    |    cd|"},
      {"%*.*f", {integer(8), integer(2), real(3.14159)}, "    3,14"},
      {"%2:s%0:s%s", {text("a"), text("b"), text("c")}, "cab"},  // an index, then the next
      {"%g", {real(0.0001)}, "0,0001"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ps::formatText(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected))
        << c.format;
}

TEST_F(ScriptFormat, DirectivesThatDoNotFitTheirArgumentRaise) {
  const struct {
    const char* format;
    std::vector<ps::FmtArg> args;
  } cases[] = {
      {"%d", {real(1.5)}},               // an integer directive on a number
      {"%f", {integer(1)}},              // a number directive on an integer
      {"%s %s", {text("a")}},            // more directives than arguments
      {"%*d", {text("a"), integer(1)}},  // a width taken from a text
      {"50%", {}},                       // a "%" at the end
      {"%y", {integer(1)}},              // no such directive
  };
  for (const auto& c : cases) {
    try {
      ps::formatText(QString::fromUtf8(c.format), c.args);
      ADD_FAILURE() << c.format << " did not raise";
    } catch (const ps::PsError& e) {
      EXPECT_EQ(e.message(), QStringLiteral("Format '%1' invalid or incompatible with argument")
                                 .arg(QString::fromUtf8(c.format)));
    }
  }
}

}  // namespace
