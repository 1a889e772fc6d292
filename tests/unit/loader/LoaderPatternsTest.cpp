// A pattern of the filter that does not compile stops the load: one small filter per place a
// pattern stands, each refused with the pattern as compiled, its place, the library's error and
// the offset at which it failed.

#include "LoaderFixture.h"

using namespace loadertest;

namespace {

struct PatternCase {
  const char* name;
  QString filter;
  QString pattern;  // as compiled: without the prefixes "!" and "/i/"
  QString where;
  QString error;  // PCRE2's own text
  int offset;
};

QString fieldCase(const QString& attrs, const QString& inner = {}) {
  return doc(zones(zone({}, "<field name=\"titre\" " + attrs + ">" + inner + "</field>")));
}
QString helpersCase(const QString& helpers) {
  return fieldCase(QStringLiteral("col=\"1\""), helpers);
}
// A zone Main with a header and a zone group, whose field's header pattern takes the group.
QString groupedZone(const QString& zoneGroup, const QString& fieldHeader) {
  return zone("col=\"1\" ghregex=\"^Zone$\" zonegroup=\"" + zoneGroup + "\"",
              "<field name=\"titre\" col=\"1\" ghregex=\"" + fieldHeader + "\"/>");
}

const QString kParen = QStringLiteral("missing closing parenthesis");
const QString kUnmatched = QStringLiteral("unmatched closing parenthesis");

std::vector<PatternCase> patternCases() {
  const QString skip =
      QStringLiteral("<transformer section=\"B\" find=\"x\" action=\"skipline\"/>");
  return {
      {"subzone",
       doc("<subzones><subzone name=\"S\" col=\"1\" regex=\"(\" skipline=\"0\"/>"
           "</subzones>"),
       "(", "subzone S, regex", kParen, 1},
      {"second_transformer",
       doc(skip + "<transformer section=\"B\" find=\"/i/[a-\" replace=\"y\"/>"), "[a-",
       "transformer n°2, find", "missing terminating ] for character class", 3},
      {"zone_header", doc(zones(zone("ghregex=\"!(x\""))), "(x", "zone Main, ghregex", kParen, 2},
      {"zone_activation", doc(zones(zone("isactivecol=\"1\" isactiveregex=\"a)\""))), "a)",
       "zone Main, isactiveregex", kUnmatched, 1},
      // Before the zone's header gives the zone group, "%zg%" stands for nothing.
      {"field_header", fieldCase("col=\"1\" ghregex=\"^Total %zg%(\""), "^Total (",
       "zone Main, champ titre, ghregex", kParen, 8},
      {"field_header_with_zone_group", doc(zones(groupedZone("(", "^T%zg%$"))), "^T($",
       "zone Main, champ titre, ghregex avec zonegroup \"(\"", kParen, 4},
      {"clone_with_its_own_zone_group",
       doc(zones(groupedZone("A", "^T%zg%$") +
                 "<zone name=\"C\" clone=\"Main\" zonegroup=\"B)\"/>")),
       "^TB)$", "zone C, champ titre, ghregex avec zonegroup \"B)\"", kUnmatched, 3},
      {"field_activation", fieldCase("col=\"1\" isactivecol=\"2\" isactiveregex=\"\\\""), "\\",
       "zone Main, champ titre, isactiveregex", "\\ at end of pattern", 1},
      {"checkregex",
       fieldCase("col=\"1\" checktype=\"regex\" checkregex=\"!/i/a{2,1}\" "
                 "onfail=\"null\""),
       "a{2,1}", "zone Main, champ titre, checkregex", "numbers out of order in {} quantifier", 5},
      {"acceptif", fieldCase("col=\"1\" acceptif=\"*x\""), "*x", "zone Main, champ titre, acceptif",
       "quantifier does not follow a repeatable item", 0},
      {"ignoreif", fieldCase("col=\"1\" ignoreif=\"x++)\""), "x++)",
       "zone Main, champ titre, ignoreif", kUnmatched, 3},
      {"fatalifnot", fieldCase("col=\"1\" fatalifnot=\"[[:foo:]]\""), "[[:foo:]]",
       "zone Main, champ titre, fatalifnot", "unknown POSIX class name", 3},
      {"fatalif_negated", fieldCase("col=\"1\" fatalif=\"!(x\""), "(x",
       "zone Main, champ titre, fatalif", kParen, 2},
      {"saveif", fieldCase("col=\"1\" saveif=\"(?&lt;n&gt;a)(?&lt;n&gt;b)\""), "(?<n>a)(?<n>b)",
       "zone Main, champ titre, saveif",
       "two named subpatterns have the same name (PCRE2_DUPNAMES not set)", 12},
      {"second_helper_regex",
       helpersCase("<helper type=\"trim\" when=\"afterread\"/>"
                   "<helper type=\"regex\" find=\"(\" replace=\"x\" when=\"afterread\"/>"),
       "(", "zone Main, champ titre, helper regex n°2, find", kParen, 1},
      {"helper_regexeval",
       helpersCase("<helper type=\"regexeval\" find=\"(?P&lt;1&gt;a)\" replace=\"1\" "
                   "when=\"afterread\"/>"),
       "(?P<1>a)", "zone Main, champ titre, helper regexeval n°1, find",
       "subpattern name must start with a non-digit", 4},
      {"helper_regexelse",
       helpersCase("<helper type=\"regexelse\" find=\"a)\" replace=\"x\" else=\"y\" "
                   "when=\"beforepost\"/>"),
       "a)", "zone Main, champ titre, helper regexelse n°1, find", kUnmatched, 1},
      {"second_condition",
       doc(zones(zone({},
                      "<field name=\"titre\" col=\"1\"/><newrec><condition type=\"always\"/>"
                      "<condition type=\"regex\" field=\"titre\" regex=\"/i/(\"/></newrec>"))),
       "(", "zone Main, newrec condition n°2, regex", kParen, 1},
  };
}

class LoaderPatternTest : public LoaderTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(LoaderPatternTest, RefusedWithItsPlaceTheLibrarysErrorAndOffset) {
  const PatternCase& c = GetParam();
  const QString expected =
      QStringLiteral("Expression régulière incorrecte \"%1\" (%2) : %3, position %4")
          .arg(c.pattern, c.where, c.error)
          .arg(c.offset);
  EXPECT_EQ(loadError(c.filter), expected) << c.filter.toStdString();
  EXPECT_TRUE(messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Places, LoaderPatternTest, ::testing::ValuesIn(patternCases()),
                         [](const ::testing::TestParamInfo<PatternCase>& info) {
                           return std::string(info.param.name);
                         });

// The zone group takes part only once the zone's own header is found: a zone without a header
// pattern never puts it in, so only the pattern without it has to compile.
TEST_F(LoaderTest, ZoneGroupOfAZoneWithoutHeaderIsNeverPutInAPattern) {
  EXPECT_EQ(loadError(doc(zones(
                zone("zonegroup=\"(\"", "<field name=\"titre\" col=\"1\" ghregex=\"^T%zg%$\"/>")))),
            "<loaded>");
}

// Prefixes are not part of the pattern: "!" and "/i/" in front of a valid pattern load, and a
// check's "!" before "/i/" too.
TEST_F(LoaderTest, PrefixedPatternsThatCompileLoad) {
  EXPECT_EQ(loadError(doc(zones(
                zone("ghregex=\"/i/^code$\" isactivecol=\"1\" isactiveregex=\"!^$\"",
                     "<field name=\"titre\" col=\"1\" checktype=\"regex\" checkregex=\"!/i/^x\" "
                     "onfail=\"null\" saveif=\"\\d\"/>")))),
            "<loaded>");
}

}  // namespace
