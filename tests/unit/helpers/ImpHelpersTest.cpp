/*
 * Checks the helper chain that ApplyHelpers runs on one field value. Each case builds a fresh
 * Bench, attaches helpers through a Setup closure, runs one value and compares both the result and
 * the exact log lines the importer sent. The result is compared with identical, so the kind of the
 * value counts as well as its content. Each test sets the decimal separator to a comma, which is
 * why floats read as "12,5", and sends the rounding log to a temporary folder; TearDown restores
 * both.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "ImpConvert.h"
#include "ImpHelpers.h"
#include "ImpImporter.h"
#include "ImpRegexCache.h"
#include "ImpScripts.h"
#include "Rodod32.h"
#include "TPSScript.h"

namespace {

// One importer with one zone "Z" of two fields, "f" (whose helpers run) and "prenom" (the
// other field of "concat"), and every log line the importer sends.
struct Bench {
  ImpImporter imp;
  TImpFieldDef defF;
  TImpFieldDef defPrenom;
  TImpZone zone;
  TImpZoneField* field = nullptr;
  TImpZoneField* prenom = nullptr;
  QStringList log;

  Bench() {
    defF.fname = QStringLiteral("f");
    defPrenom.fname = QStringLiteral("prenom");
    zone.fname = QStringLiteral("Z");
    field = addField(&defF);
    prenom = addField(&defPrenom);
    // The current line number shows up as the "5: " prefix of the not-found log lines that
    // kNotFound expects.
    imp.currligne = 5;
    // Every line the importer sends must come from this importer, be non-debug and have indent 0;
    // lines are collected in order so cases can compare the whole list.
    imp.run().SetOnLog([this](TImporter* sender, const QString& msg, bool debug, int indent) {
      EXPECT_EQ(sender, &imp);
      EXPECT_FALSE(debug) << msg.toStdString();
      EXPECT_EQ(indent, 0);
      log << msg;
    });
  }

  // The zone's field list takes ownership, and the raw pointer stays valid because moving the
  // unique_ptr does not move the object it holds.
  TImpZoneField* addField(TImpFieldDef* def) {
    auto f = std::make_unique<TImpZoneField>();
    f->fFieldDef = def;
    f->fZone = &zone;
    TImpZoneField* raw = f.get();
    zone.fFields->Add(std::move(f));
    return raw;
  }

  // Helpers always go on field "f", in the order of the calls, and ApplyHelpers runs them in that
  // list order. The returned reference stays valid after the move into the list, so setups can
  // fill it in afterwards.
  TImpHelper& add(impHelpersType type, impHelpersWhen when = hwAfterRead) {
    auto h = std::make_unique<TImpHelper>();
    h->fParentZoneField = field;
    h->fType = type;
    h->fWhen = when;
    TImpHelper& ref = *h;
    field->fHelpers->Add(std::move(h));
    return ref;
  }

  // Only helpers whose moment equals `when` run; hwAfterRead is the moment every Setup uses.
  ImpValue run(const ImpValue& v, impHelpersWhen when = hwAfterRead) {
    return ApplyHelpers(imp.model(), imp.run(), &zone, when, field->fHelpers.get(), v);
  }
};

ImpValue txt(const char* s) {
  return ImpValue::fromText(QString::fromUtf8(s));
}
// The date value is built by reading its ISO text, as a date coming from the source would be.
ImpValue date(int y, int m, int d) {
  return TextToDateValue(QDate(y, m, d).toString(Qt::ISODate));
}

using Setup = std::function<void(Bench&)>;

Setup regex(const char* find, const char* replace) {
  return [=](Bench& b) {
    TImpHelper& h = b.add(htRegex);
    h.fFind = QString::fromUtf8(find);
    h.fReplace = QString::fromUtf8(replace);
  };
}

Setup regexElse(const char* find, const char* replace, const char* otherwise) {
  return [=](Bench& b) {
    TImpHelper& h = b.add(htRegexElse);
    h.fFind = QString::fromUtf8(find);
    h.fReplace = QString::fromUtf8(replace);
    h.fReplaceElse = QString::fromUtf8(otherwise);
  };
}

Setup plain(impHelpersType type) {
  return [=](Bench& b) { b.add(type); };
}

// The table is static so that the pointer stored in the helper outlives every Bench, and it is
// cleared on each call so every case sees just these two entries. The "True" key is there so that
// the Boolean true, read as text, finds an entry.
Setup lookup(bool keep) {
  return [=](Bench& b) {
    static TImpLookupTable pays;
    pays.Clear();
    pays.FName = QStringLiteral("pays");
    pays.SetValue(QStringLiteral("FR"), txt("France"));
    pays.SetValue(QStringLiteral("True"), txt("oui"));
    TImpHelper& h = b.add(htLookup);
    h.fLookup = &pays;
    h.fKeepIfLookupFail = keep;
  };
}

// The count is text rather than a number, so it can also hold the "%zg%" mark, which is replaced
// before use.
Setup split(const char* count, const char* chars, bool defaultTo1) {
  return [=](Bench& b) {
    TImpHelper& h = b.add(htSplit);
    h.fSplitCount = QString::fromUtf8(count);
    h.fSplitChars = QString::fromUtf8(chars);
    h.fSplitDefaultTo1 = defaultTo1;
  };
}

Setup pad(impHelpersType type, char fill, int length) {
  return [=](Bench& b) {
    TImpHelper& h = b.add(type);
    h.fPadChar = QLatin1Char(fill);
    h.fPadLength = length;
  };
}

// fReplace serves as the separator placed between this field's value and the value of "prenom".
Setup concat(ImpValue other) {
  return [=](Bench& b) {
    TImpHelper& h = b.add(htConcat);
    h.fReplace = QStringLiteral(" - ");
    h.fSecondZoneField = b.prenom;
    b.prenom->Value = other;
  };
}

Setup logHelper() {
  return [](Bench& b) { b.add(htLog).fLogPrefix = QStringLiteral("pfx"); };
}

// The table's columns carry a "tarifs." prefix while the helper names only "code" and "prix". The
// missing-column test shows the key is looked up as "tarifs.<name>". The table name is a parameter
// so that one case can name a table that does not exist.
Setup tableLookup(const char* table) {
  return [=](Bench& b) {
    auto t = std::make_unique<TImpTable>();
    t->fname = QStringLiteral("Tarifs");
    t->vt = std::make_unique<ImpMemTable>();
    t->vt->Columns = {{QStringLiteral("tarifs.code"), iftString},
                      {QStringLiteral("tarifs.prix"), iftInteger}};
    t->vt->Rows = {{txt("A"), ImpValue::fromInt32(10)}, {txt("B"), ImpValue::fromInt32(20)}};
    b.imp.model().AddTable(std::move(t));
    TImpHelper& h = b.add(htTableLookup);
    h.fTable = QString::fromUtf8(table);
    h.fKeyField = QStringLiteral("code");
    h.fValueField = QStringLiteral("prix");
  };
}

// `log` is the exact list of lines the importer must send for this case, in order; an empty list
// means no line at all.
struct Case {
  const char* name;
  Setup setup;
  ImpValue in;
  ImpValue out;
  QStringList log;
};

// %1 is the name of the table or lookup and %2 the key as text, for example kNotFound.arg("pays",
// "XX").
const QString kNotFound =
    QStringLiteral("5: Zone Z : correspondance non trouvée dans \"%1\" pour la valeur \"%2\"");

class Helpers : public ::testing::Test {
 protected:
  // The separator is saved before it is changed so TearDown can put it back. The directory is
  // checked before it is used, so a failed temporary folder stops the test before any rounding log
  // is set.
  void SetUp() override {
    savedSeparator_ = impDecimalSeparator();
    setImpDecimalSeparator(QLatin1Char(','));
    ASSERT_TRUE(logDir_.isValid());
    SetRoundingLogFolder(logDir_.path());
  }
  void TearDown() override {
    setImpDecimalSeparator(savedSeparator_);
    SetRoundingLogFolder(QString());
  }
  // When no file was written the result is the empty text, so isEmpty() means no rounding line was
  // logged.
  QString roundingLog() const {
    QFile f(QDir(logDir_.path()).filePath(QStringLiteral("ArrondisLog.txt")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  // Each case gets its own Bench, so its helpers, prenom value and log start empty; only the
  // static lookup table is shared, and it is refilled by each setup.
  void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      Bench b;
      c.setup(b);
      const ImpValue got = b.run(c.in);
      EXPECT_TRUE(got.identical(c.out)) << c.name << ": got " << got.debugString().toStdString()
                                        << ", expected " << c.out.debugString().toStdString();
      EXPECT_EQ(b.log, c.log) << c.name;
    }
  }

  QChar savedSeparator_;
  QTemporaryDir logDir_;
};

}  // namespace

TEST_F(Helpers, RegexTypes) {
  // The windows_date replacement turns a serial day count into an ISO date, for example 45184
  // gives 2023-09-15 and 0 gives 1899-12-30. Int32, Boolean and double values go through text and
  // are read back into their kind, while Int64 and date values are passed through untouched.
  runCases({
      {"windows_date", regex("^\\d+$", "windows_date"), txt("45184"), txt("2023-09-15"), {}},
      {"windows_date day 0", regex("^\\d+$", "windows_date"), txt("0"), txt("1899-12-30"), {}},
      {"windows_date without match", regex("^\\d+$", "windows_date"), txt("n/a"), txt("n/a"), {}},
      {"windows_date not whole", regex("\\d", "windows_date"), txt("3.5"), txt("1899-12-30"), {}},
      {"groups", regex("(\\d+)/(\\d+)", "$2-$1"), txt("03/2024"), txt("2024-03"), {}},
      {"every match", regex("a", "o"), txt("banana"), txt("bonono"), {}},
      {"no match", regex("z", "y"), txt("abc"), txt("abc"), {}},
      {"dot matches line breaks", regex("a.b", "X"), txt("a\nb"), txt("X"), {}},
      {"case-sensitive", regex("A", "X"), txt("a"), txt("a"), {}},
      // A float becomes its regional text for the helper and comes back through the reader.
      {"float comes back",
       regex(",", "."),
       ImpValue::fromDouble(12.5),
       ImpValue::fromDouble(12.5),
       {}},
      {"float spoiled gives null",
       regex(",", "x"),
       ImpValue::fromDouble(12.5),
       ImpValue::null(),
       {}},
      {"integer as text", regex("^4", "5"), ImpValue::fromInt32(42), ImpValue::fromInt32(52), {}},
      {"boolean as text",
       regex("true", "non"),
       ImpValue::fromBool(true),
       ImpValue::fromBool(false),
       {}},
      // Null is read as the empty text and the text stays (Null is not converted back).
      {"null stays text", regex("a", "b"), ImpValue::null(), txt(""), {}},
      {"null matched empty", regex("^$", "vide"), ImpValue::null(), txt("vide"), {}},
      {"64-bit integer untouched",
       regex("1", "2"),
       ImpValue::fromInt64(1),
       ImpValue::fromInt64(1),
       {}},
      {"date untouched", regex(".", "x"), date(2024, 3, 15), date(2024, 3, 15), {}},
      {"zone group", regex("^", "%zg%-"), txt("abc"), txt("-abc"), {}},
      {"else on match", regexElse("^(\\d+)$", "n$1", "X"), txt("12"), txt("n12"), {}},
      {"else text", regexElse("^\\d+$", "n", "X"), txt("ab"), txt("X"), {}},
      {"else with group", regexElse("^(\\d+)$", "n", "$1"), txt("ab"), txt("ab"), {}},
      {"else on null", regexElse("^\\d+$", "n", "X"), ImpValue::null(), txt("X"), {}},
      {"else windows_date is text",
       regexElse("^\\d+$", "windows_date", "X"),
       txt("3"),
       txt("windows_date"),
       {}},
  });
}

// %zg% is replaced by the zone's active group identifier in the replacement text, in the else text
// and in the split count. With identifier "2", the split takes the second part, "b", of "a;b;c".
TEST_F(Helpers, ZoneGroupIdentifierReplacesItsMark) {
  Bench b;
  b.zone.fActiveZoneGroupIdentifier = QStringLiteral("TF1");
  regex("^(a)", "%zg%-$1")(b);
  EXPECT_TRUE(b.run(txt("abc")).identical(txt("TF1-abc")));

  Bench e;
  e.zone.fActiveZoneGroupIdentifier = QStringLiteral("G2");
  regexElse("^\\d+$", "n", "else %zg%")(e);
  EXPECT_TRUE(e.run(txt("ab")).identical(txt("else G2")));

  Bench s;
  s.zone.fActiveZoneGroupIdentifier = QStringLiteral("2");
  split("%zg%", ";", false)(s);
  EXPECT_TRUE(s.run(txt("a;b;c")).identical(txt("b")));
}

// An evaluated expression comes back as a double, for example "2 * (3 + 4)" gives 14.0, while
// empty text and Null are passed through unchanged.
TEST_F(Helpers, EvalTypes) {
  auto eval = [](Bench& b) { b.add(htEval); };
  auto regexEval = [](const char* find, const char* replace) {
    return [=](Bench& b) {
      TImpHelper& h = b.add(htRegexEval);
      h.fFind = QString::fromUtf8(find);
      h.fReplace = QString::fromUtf8(replace);
    };
  };
  runCases({
      {"eval text", eval, txt("2 * (3 + 4)"), ImpValue::fromDouble(14), {}},
      {"eval empty text", eval, txt(""), txt(""), {}},
      {"eval null", eval, ImpValue::null(), ImpValue::null(), {}},
      {"eval integer comes back", eval, ImpValue::fromInt32(12), ImpValue::fromInt32(12), {}},
      {"eval of a float is the float",
       eval,
       ImpValue::fromDouble(12.5),
       ImpValue::fromDouble(12.5),
       {}},
      {"regexeval", regexEval("x", "*"), txt("3x4"), ImpValue::fromDouble(12), {}},
      {"regexeval without match", regexEval("x", "*"), txt("7"), txt("7"), {}},
      {"regexeval to empty", regexEval(".*", ""), txt("7"), txt(""), {}},
  });
}

// Errors carry "Helper.<type>: <error> - <expression> - <zone>.<field>". For regexeval the
// expression is the text after the replacement, "1/0.", not the value as it was read.
TEST_F(Helpers, EvalErrorsNameTheExpressionZoneAndField) {
  Bench b;
  b.add(htEval);
  try {
    b.run(txt("2 +"));
    FAIL();
  } catch (const EImporterException& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Helper.eval: Value expected - 2 + - Z.f"));
  }
  Bench r;
  TImpHelper& h = r.add(htRegexEval);
  h.fFind = QStringLiteral(",");
  h.fReplace = QStringLiteral(".");
  try {
    r.run(txt("1/0,"));
    FAIL();
  } catch (const EImporterException& e) {
    EXPECT_EQ(
        e.message(),
        QStringLiteral("6: Helper.regexeval: Division par zéro en virgule flottante - 1/0. - Z.f"));
  }
}

// The library's own message is passed on; offset 9 is the end of the nine-character pattern
// "(unclosed".
TEST_F(Helpers, BadPatternRaisesTheLibrarysError) {
  Bench b;
  regex("(unclosed", "x")(b);
  try {
    b.run(txt("abc"));
    FAIL();
  } catch (const EImporterException& e) {
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("Error in regular expression at offset 9: ")))
        << e.what();
  }
}

// Case changes touch only the ASCII letters, so É and é stay as they are. Split counts from 1 and
// trims each part. An out-of-range part gives empty text unless defaultTo1 picks the first part.
// Padding also cuts: "12345" at length 3 keeps "123".
TEST_F(Helpers, TextTypes) {
  runCases({
      {"lowercase A to Z only", plain(htLower), txt("ÉCOLE"), txt("École"), {}},
      {"uppercase a to z only", plain(htUpper), txt("école"), txt("éCOLE"), {}},
      {"trim blanks and controls", plain(htTrim), txt(" \t a b\r\n"), txt("a b"), {}},
      {"trim leaves numbers", plain(htTrim), ImpValue::fromInt32(3), ImpValue::fromInt32(3), {}},
      {"lowercase leaves null", plain(htLower), ImpValue::null(), ImpValue::null(), {}},
      {"split third of two", split("3", ";", false), txt("a;b"), txt(""), {}},
      {"split default to 1", split("3", ";", true), txt("a;b"), txt("a"), {}},
      {"split trims", split("2", ";,", false), txt(" a , b ;c"), txt("b"), {}},
      {"split by code", split("2", "$09", false), txt("a\tb;c"), txt("b;c"), {}},
      {"split empty text", split("1", ";", true), txt(""), txt(""), {}},
      {"lpad", pad(htLeftPad, '0', 3), txt("7"), txt("007"), {}},
      {"lpad cuts", pad(htLeftPad, '0', 3), txt("12345"), txt("123"), {}},
      {"rpad", pad(htRightPad, '*', 4), txt("ab"), txt("ab**"), {}},
      {"pad leaves numbers",
       pad(htRightPad, '*', 4),
       ImpValue::fromInt32(1),
       ImpValue::fromInt32(1),
       {}},
      {"userdefined does nothing", plain(htUserDefined), txt("x"), txt("x"), {}},
  });
}

// Round2 of 12.3449 gives 12.34 and round8 of 0.123456789 gives 0.1235. Non-double inputs such as
// text or currency are left as they are.
TEST_F(Helpers, Rounding) {
  runCases({
      // The currency result is a new kind for a double field: it comes back as a double.
      {"round2", plain(htRound2), ImpValue::fromDouble(12.3449), ImpValue::fromDouble(12.34), {}},
      {"round8",
       plain(htRound8),
       ImpValue::fromDouble(0.123456789),
       ImpValue::fromDouble(0.1235),
       {}},
      {"round2 leaves text", plain(htRound2), txt("12.3456"), txt("12.3456"), {}},
      {"round8 leaves currency",
       plain(htRound8),
       ImpValue::fromCurrencyRaw(123456),
       ImpValue::fromCurrencyRaw(123456),
       {}},
  });
  // None of the cases above writes to the rounding log.
  EXPECT_TRUE(roundingLog().isEmpty());

  Bench b;
  b.add(htRound2);
  EXPECT_TRUE(b.run(ImpValue::fromDouble(12.3456)).identical(ImpValue::fromDouble(12.35)));
  // Unlike 12.3449, rounding 12.3456 up to 12.35 adds an "Erreur arrondis" line to
  // ArrondisLog.txt.
  EXPECT_TRUE(roundingLog().contains(QStringLiteral(" - Erreur arrondis : Original: ")));

  // A helper after round2 sees the currency value.
  Bench c;
  c.add(htRound2);
  c.add(htLog);
  c.run(ImpValue::fromDouble(1.004));
  // 1.004 rounds to the currency value 1, which the log helper prints as "1" with no decimals.
  EXPECT_EQ(c.log, QStringList{QStringLiteral("LogHelper: Z.f: 1")});
}

// Keys are matched regardless of case ("fr" finds "FR"). A miss logs one line and gives Null
// unless keep is set; Null is then turned back into the field's kind, so an Int32 gives 0. A float
// key is written with the comma separator, as in "1,5".
TEST_F(Helpers, Lookups) {
  runCases({
      {"lookup", lookup(false), txt("fr"), txt("France"), {}},
      {"lookup unknown", lookup(false), txt("XX"), ImpValue::null(), {kNotFound.arg("pays", "XX")}},
      {"lookup keep", lookup(true), txt("XX"), txt("XX"), {kNotFound.arg("pays", "XX")}},
      {"lookup null key", lookup(true), ImpValue::null(), txt(""), {kNotFound.arg("pays", "")}},
      // Kinds that come back: an integer that became Null is 0, a Boolean the empty text.
      {"lookup integer to null",
       lookup(false),
       ImpValue::fromInt32(7),
       ImpValue::fromInt32(0),
       {kNotFound.arg("pays", "7")}},
      {"lookup boolean found",
       lookup(false),
       ImpValue::fromBool(true),
       ImpValue::fromBool(true),
       {}},
      {"lookup boolean to null",
       lookup(false),
       ImpValue::fromBool(false),
       txt(""),
       {kNotFound.arg("pays", "False")}},
      {"lookup float to null",
       lookup(false),
       ImpValue::fromDouble(1.5),
       ImpValue::fromDouble(0),
       {kNotFound.arg("pays", "1,5")}},
      {"tablelookup", tableLookup("Tarifs"), txt("B"), ImpValue::fromInt32(20), {}},
      {"tablelookup exact",
       tableLookup("Tarifs"),
       txt("b"),
       txt("b"),
       {kNotFound.arg("Tarifs", "b")}},
      {"tablelookup no table", tableLookup("tarifs"), txt("B"), txt("B"), {}},
  });
}

// A key column missing from the table raises an error instead of logging a miss.
TEST_F(Helpers, TableLookupWithAMissingColumnFails) {
  Bench b;
  tableLookup("Tarifs")(b);
  b.field->fHelpers->Items(0)->fKeyField = QStringLiteral("nope");
  try {
    b.run(txt("A"));
    FAIL();
  } catch (const EImporterException& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Champ 'tarifs.nope' non trouvé"));
  }
}

// When one part is empty or Null, the other is returned alone with no separator; when both are
// missing the result is empty text.
TEST_F(Helpers, Concat) {
  runCases({
      {"joins", concat(txt("Jean")), txt("Dupont"), txt("Dupont - Jean"), {}},
      {"empty takes other", concat(txt("Jean")), txt(""), txt("Jean"), {}},
      {"other empty", concat(txt("")), txt("Dupont"), txt("Dupont"), {}},
      // An empty cell of the other field reads as Null: a Null part joins as the empty text.
      {"null other", concat(ImpValue::null()), txt("Dupont"), txt("Dupont"), {}},
      {"null value", concat(txt("Jean")), ImpValue::null(), txt("Jean"), {}},
      {"both null", concat(ImpValue::null()), ImpValue::null(), txt(""), {}},
      {"unassigned other is empty", concat(ImpValue()), txt("Dupont"), txt("Dupont"), {}},
  });
  // With a number among the parts the comparison with the empty text is numeric and fails.
  Bench b;
  // A number in either part makes the check against empty text numeric, so the text "Dupont" or
  // "3" fails to convert.
  concat(txt("3"))(b);
  EXPECT_THROW(b.run(ImpValue::fromInt32(5)), EConvertError);
  Bench c;
  concat(ImpValue::fromInt32(3))(c);
  EXPECT_THROW(c.run(txt("Dupont")), EConvertError);
}

// Each line reads "LogHelper: <zone><prefix>.<field>: <value>". Kinds with no text form, here
// date, Int64 and Null, print " UNKNOWN vartype" followed by their type number.
TEST_F(Helpers, LogLines) {
  auto line = [](const char* rest) { return QStringLiteral("LogHelper: Zpfx.f: ") + rest; };
  runCases({
      {"text", logHelper(), txt("abc"), txt("abc"), {line("abc")}},
      {"integer", logHelper(), ImpValue::fromInt32(-42), ImpValue::fromInt32(-42), {line("-42")}},
      {"boolean", logHelper(), ImpValue::fromBool(true), ImpValue::fromBool(true), {line("True")}},
      {"float",
       logHelper(),
       ImpValue::fromDouble(12.5),
       ImpValue::fromDouble(12.5),
       {line("12,5")}},
      {"currency",
       logHelper(),
       ImpValue::fromCurrencyRaw(15000),
       ImpValue::fromCurrencyRaw(15000),
       {line("1,5")}},
      {"date", logHelper(), date(2024, 3, 15), date(2024, 3, 15), {line(" UNKNOWN vartype 7")}},
      {"int64",
       logHelper(),
       ImpValue::fromInt64(1),
       ImpValue::fromInt64(1),
       {line(" UNKNOWN vartype 20")}},
      {"null", logHelper(), ImpValue::null(), ImpValue::null(), {line(" UNKNOWN vartype 1")}},
  });
  // Without a log callback nothing is sent and nothing fails.
  Bench b;
  // With the callback removed, the log helper must still pass the value through unchanged.
  b.imp.run().SetOnLog(nullptr);
  logHelper()(b);
  EXPECT_TRUE(b.run(txt("x")).identical(txt("x")));
}

// Helpers of other moments are skipped. Traced at hwAfterRead, trim turns " ab " into "ab", then
// the left pad with "_" to length 4 gives "__ab". At hwBeforePost only the uppercase helper runs,
// giving " AB ".
TEST_F(Helpers, MomentsAndOrder) {
  Bench b;
  b.add(htUpper, hwBeforePost);
  b.add(htTrim, hwAfterRead);
  b.add(htUserDefined, hwUserDefined);
  TImpHelper& p = b.add(htLeftPad, hwAfterRead);
  p.fPadChar = u'_';
  p.fPadLength = 4;
  EXPECT_TRUE(b.run(txt(" ab ")).identical(txt("__ab")));
  EXPECT_TRUE(b.run(txt(" ab "), hwBeforePost).identical(txt(" AB ")));
  EXPECT_TRUE(b.run(txt(" ab "), hwNone).identical(txt(" ab ")));
  EXPECT_TRUE(b.run(txt(" ab "), hwAfterHeaderRead).identical(txt(" ab ")));
  // A null helper list returns the value unchanged.
  EXPECT_TRUE(ApplyHelpers(b.imp.model(), b.imp.run(), &b.zone, hwAfterRead, nullptr, txt("x"))
                  .identical(txt("x")));
}

// Compiled as the loader compiles a "code" helper's text.
std::unique_ptr<TPSScript> compiled(const char* text) {
  // One static importer compiles every script in this test, so the compiled scripts are not tied
  // to any Bench.
  static ImpImporter compiler;
  return CompileScript(compiler.declarations(), compiler.run(),
                       QStringLiteral("le helper \"code\" de Z.f"), QString::fromUtf8(text));
}

TEST_F(Helpers, CodeScripts) {
  auto upper = compiled("begin value := UpperCase(value); end.");
  auto number = compiled("begin value := 42; end.");
  auto inc = compiled("begin value := value + 1; end.");
  auto failing =
      compiled("begin value := 'half'; raise Exception.Create('boom'); value := 'all'; end.");
  auto half = compiled("begin value := 2.5; end.");
  // Attaching a null script leaves the helper with nothing to run, and the value comes back
  // unchanged.
  auto code = [](TPSScript* s) { return [=](Bench& b) { b.add(htCode).OnHlpProg = s; }; };
  // The field type is set before the script runs, because the result is converted by the field's
  // type: a number in a text field comes back as text, for example 2.5 as "2,5".
  auto codeIn = [](impFieldType type, TPSScript* s) {
    return [=](Bench& b) {
      b.defF.ftype = type;
      b.add(htCode).OnHlpProg = s;
    };
  };
  runCases({
      {"upper", code(upper.get()), txt("abc"), txt("ABC"), {}},
      {"no script", code(nullptr), txt("abc"), txt("abc"), {}},
      // A number given to a text field comes back as its text, whatever the value was before.
      {"number in a text field", code(number.get()), txt("abc"), txt("42"), {}},
      {"number in an empty text field", code(number.get()), ImpValue::null(), txt("42"), {}},
      {"float in a text field", code(half.get()), txt("abc"), txt("2,5"), {}},
      // A field of another type read as text keeps the number until it is stored.
      {"number in an integer field read as text",
       codeIn(iftInteger, number.get()),
       txt("7"),
       ImpValue::fromInt32(42),
       {}},
      {"number in a float field",
       codeIn(iftFloat, number.get()),
       ImpValue::fromDouble(1.5),
       ImpValue::fromDouble(42),
       {}},
      {"integer arithmetic",
       codeIn(iftInteger, inc.get()),
       ImpValue::fromInt32(5),
       ImpValue::fromInt32(6),
       {}},
  });
  // A failed run sends one line and gives back what "value" held at the error.
  Bench b;
  code(failing.get())(b);
  // The script fails after its first assignment, so the value "half" comes back, not the input and
  // not "all".
  EXPECT_TRUE(b.run(txt("x")).identical(txt("half")));
  ASSERT_EQ(b.log.size(), 1);
  // The one log line is the exception message followed by " at " and two numbers joined by a dot.
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^boom at -?\\d+\\.-?\\d+$")).match(b.log[0]).hasMatch())
      << b.log[0].toStdString();
  // The script runs afresh for every value.
  Bench again;
  code(upper.get())(again);
  // A second value through the same Bench is uppercased on its own, so no state from the first run
  // leaks into the second.
  EXPECT_TRUE(again.run(txt("de")).identical(txt("DE")));
  EXPECT_TRUE(again.run(txt("fg")).identical(txt("FG")));
}

TEST_F(Helpers, PatternIsCompiledOnceForEveryValue) {
  Bench b;
  regex("^(\\d+)-(\\d+)$", "$2$1")(b);
  regexElse("^9", "0", "X")(b);
  // The first run compiles both patterns, unless an earlier test already has them in the cache.
  b.run(txt("1-2"));  // the first value compiles the two patterns (unless cached already)
  const long long before = impRegexCompileCount();
  // The 1000 values differ, so any compile counted here would come from compiling per value
  // instead of per pattern.
  for (int i = 0; i < 1000; ++i) b.run(ImpValue::fromText(QString::number(i) + u'-' + u'1'));
  EXPECT_EQ(impRegexCompileCount(), before);
}
