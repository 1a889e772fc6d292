// A test of a pattern that needs too much work on a value ends the run with a message that names
// the pattern, where it stands and the line: read as "no match", it would let a reversed test
// pass a value that matches, and every test of it would cost the whole of its limit.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "ImpRegexCache.h"
#include "RunFixture.h"

namespace {

// Backtracks without end over a long run of "a" before failing at the "b".
const QString kRunaway = QStringLiteral("^(a|aa)+$");
const QByteArray kLongCell = QByteArray(100000, 'a') + 'b';

QString filter(const QString& root, const QString& zoneAttrs, const QString& fields,
               const QString& newrec) {
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><f><filter type=\"csv\" delim=\";\"/>%1"
             "<zones><zone name=\"diff\" level=\"diffusions\" %2>"
             "<field name=\"code\" col=\"1\"/>%3<newrec>%4</newrec></zone></zones></f>")
      .arg(root, zoneAttrs, fields, newrec);
}

}  // namespace

TEST(PatternLimitRun, EveryTestOfTheRunEndsItNamingWhereThePatternStands) {
  const QString notEmpty = QStringLiteral("<condition type=\"notempty\" field=\"code\"/>");
  const QString headed = QStringLiteral("col=\"1\" ghregex=\"^Code$\"");
  const QString plainTitre = QStringLiteral("<field name=\"titre\" col=\"2\"/>");
  const QByteArray dataLine = "Code;Titre\nF1;" + kLongCell + "\n";
  const QByteArray headerLine = "Code;" + kLongCell + "\nF1;x\n";
  struct Case {
    const char* name;
    QString filterText;
    QByteArray input;
    QString pattern;  // as compiled, without "!" or "/i/"
    QString where;
    qsizetype length;
    bool reasonKnown;  // PCRE2 gives it; Qt's replacement does not
  } cases[] = {
      {"reversed check",
       filter({}, headed,
              "<field name=\"titre\" col=\"2\" checktype=\"regex\" checkregex=\"!^(a|aa)+$\" "
              "onfail=\"ignorerec\"/>",
              notEmpty),
       dataLine, kRunaway, "zone diff, champ titre, checkregex, ligne 2", kLongCell.size(), true},
      {"zone header", filter({}, "ghregex=\"^(a|aa)+$\" col=\"2\"", plainTitre, notEmpty),
       headerLine, kRunaway, "zone diff, ghregex, ligne 1", kLongCell.size(), true},
      {"field header",
       filter({}, headed, "<field name=\"titre\" col=\"2\" ghregex=\"^(a|aa)+$\"/>", notEmpty),
       headerLine, kRunaway, "zone diff, champ titre, ghregex, ligne 1", kLongCell.size(), true},
      {"field activation",
       filter({}, headed,
              "<field name=\"titre\" col=\"2\" isactivecol=\"2\" isactiveregex=\"!^(a|aa)+$\"/>",
              notEmpty),
       dataLine, kRunaway, "zone diff, champ titre, isactiveregex, ligne 2", kLongCell.size(),
       true},
      {"zone activation",
       filter({}, headed + " isactivecol=\"2\" isactiveregex=\"!^(a|aa)+$\"", plainTitre, notEmpty),
       dataLine, kRunaway, "zone diff, isactiveregex, ligne 2", kLongCell.size(), true},
      {"new-record condition",
       filter({}, headed, plainTitre,
              "<condition type=\"regex\" field=\"titre\" regex=\"!^(a|aa)+$\"/>"),
       dataLine, kRunaway, "zone diff, newrec condition n°1, regex, ligne 2", kLongCell.size(),
       true},
      {"subzone",
       filter("<subzones><subzone name=\"s\" col=\"2\" regex=\"^(a|aa)+$\" "
              "skipline=\"0\"/></subzones>",
              headed, plainTitre, notEmpty),
       dataLine, kRunaway, "subzone s, regex, ligne 2", kLongCell.size(), true},
      // Tested as the record closes, on a value its lines built: no one line is named.
      {"saveif",
       filter({}, headed, "<field name=\"titre\" col=\"2\" saveif=\"^(a|aa)+$\"/>", notEmpty),
       dataLine, kRunaway, "zone diff, champ titre, saveif", kLongCell.size(), true},
      {"transformer",
       filter("<transformer section=\"BODY\" find=\"(a|aa)+$\" replace=\"x\"/>", headed, plainTitre,
              notEmpty),
       dataLine, QStringLiteral("(a|aa)+$"), "transformer n°1, find, ligne 2", kLongCell.size() + 3,
       true},
      {"regex helper, its test",
       filter({}, headed,
              "<field name=\"titre\" col=\"2\"><helper type=\"regex\" when=\"afterread\" "
              "find=\"^(a|aa)+$\" replace=\"x\"/></field>",
              notEmpty),
       dataLine, kRunaway, "zone diff, champ titre, helper regex n°1, find, ligne 2",
       kLongCell.size(), true},
      // The "b" matches at once; the next match is sought by Qt, past the "-".
      {"regex helper, its replacement",
       filter({}, headed,
              "<field name=\"titre\" col=\"2\"><helper type=\"regex\" when=\"afterread\" "
              "find=\"b|(?&lt;=-)(a|aa)+c\" replace=\"x\"/></field>",
              notEmpty),
       "Code;Titre\nF1;b-" + kLongCell + "\n", QStringLiteral("b|(?<=-)(a|aa)+c"),
       "zone diff, champ titre, helper regex n°1, find, ligne 2", kLongCell.size() + 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunHost h;
    declareCodeTitre(h);
    h.imp->LoadFilter(h.write(QStringLiteral("test.filter"), c.filterText.toUtf8()));
    h.input(c.input);
    const QString head = QStringLiteral(
                             "Expression régulière trop coûteuse \"%1\" (%2) : elle demande trop "
                             "de travail sur une valeur de %3 caractères")
                             .arg(c.pattern, c.where, QString::number(c.length));
    const QRegularExpression expected(
        u'^' + QRegularExpression::escape(head) +
        (c.reasonKnown ? QStringLiteral(" \\([a-zA-Z ]+\\)") : QString()) +
        QRegularExpression::escape(QStringLiteral(" ; simplifiez-la")) + u'$');
    try {
      h.run();
      ADD_FAILURE() << "the run went on";
    } catch (const EImpPatternLimit& e) {
      EXPECT_TRUE(expected.match(e.message()).hasMatch()) << e.message().toStdString();
    }
    EXPECT_TRUE(h.events.posts.isEmpty());
  }
}

// A change condition logs the errors of the helpers it runs and goes on; not this one, whose
// answer is unknown.
TEST(PatternLimitRun, AChangeConditionDoesNotTakeItForAnErrorOfItsHelpers) {
  RunHost h;
  declareCodeTitre(h);
  h.imp->LoadFilter(h.write(
      QStringLiteral("test.filter"),
      filter({}, QStringLiteral("col=\"1\" ghregex=\"^Code$\""),
             QStringLiteral("<field name=\"titre\" col=\"2\"><helper type=\"regex\" "
                            "when=\"beforepost\" find=\"^(a|aa)+$\" replace=\"x\"/></field>"),
             QStringLiteral("<condition type=\"change\" field=\"titre\"/>"))
          .toUtf8()));
  h.input("Code;Titre\nF1;" + kLongCell + "\n");
  EXPECT_THROW(h.run(), EImpPatternLimit);
  for (const QString& line : h.events.logs) EXPECT_FALSE(line.startsWith("Exception: zone"));
}
