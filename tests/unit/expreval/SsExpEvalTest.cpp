#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "SsExpEval.h"

namespace {

struct Outcome {
  std::optional<double> value;
  QString error;
};

Outcome evaluate(const QString& text) {
  TssExpressionEvaluator ev;
  ev.SetExpression(text);
  try {
    return {ev.Value(), {}};
  } catch (const EssExpressionError& e) {
    return {std::nullopt, e.message()};
  }
}

struct ValueCase {
  const char* text;
  double expected;
};

const QString kZeroDivide = QStringLiteral("Division par zéro en virgule flottante");
const QString kInvalidOp = QStringLiteral("Opération en virgule flottante incorrecte");
const QString kOverflow = QStringLiteral("Débordement en virgule flottante");

}  // namespace

TEST(SsExpEval, ValuesByPrecedenceSignsAndNumbers) {
  const ValueCase cases[] = {
      {"1 + 2 * 3", 7},
      {"(1 + 2) * 3", 9},
      // *, / and ^ share one level and group from the left.
      {"2 * 3 ^ 2", 36},
      {"2 ^ 3 ^ 2", 64},
      {"8 / 2 * 2", 8},
      {"10 - 4 - 3", 3},
      // a leading sign applies to the whole first term.
      {"-2 ^ 2", -4},
      {"- 3 + 5", 2},
      {"+3", 3},
      {"-(2 - 5)", 3},
      {"(-2)", -2},
      {"1+2 ", 3},
      {"1\t+\t2", 3},
      {"1.", 1},
      {"1. 5", 1.5},
      {"12.25", 12.25},
      {"007", 7},
      {"((((3))))", 3},
      {"2 ^ 0", 1},
      {"0 ^ 2", 0},
      {"2 ^ (-1)", 0.5},
  };
  for (const auto& c : cases) {
    const Outcome o = evaluate(QString::fromUtf8(c.text));
    ASSERT_TRUE(o.value.has_value()) << c.text << ": " << o.error.toStdString();
    EXPECT_DOUBLE_EQ(*o.value, c.expected) << c.text;
  }
}

TEST(SsExpEval, BuiltInFunctions) {
  const ValueCase cases[] = {
      {"sqrt(16)", 4},
      {"SQRT(16)", 4},
      {"Sqrt (16)", 4},
      {"Round(2.5)", 2},
      {"Round(3.5)", 4},
      {"Round(-2.5)", -2},
      {"Round(2.6)", 3},
      {"Trunc(-2.7)", -2},
      {"Floor(-2.5)", -3},
      {"Ceil(-2.5)", -2},
      {"Ceil(2.1)", 3},
      {"Frac(-2.75)", -0.75},
      {"Frac(2.75)", 0.75},
      {"Min(3, 3)", 3},
      {"Min(4, 3)", 3},
      {"Max(2, 5)", 5},
      {"Max(-1,-2)", -1},
      {"Power(2, 10)", 1024},
      {"Power(-2, 3)", -8},
      {"Power(9, 0.5)", 3},
      {"Abs(-3)", 3},
      {"Abs(0-3.5)", 3.5},
      {"Sqr(3)", 9},
      {"Exp(0)", 1},
      {"Ln(1)", 0},
      {"Log10(1000)", 3},
      {"Log2(8)", 3},
      {"Sin(0)", 0},
      {"Cos(0)", 1},
      {"Tan(0)", 0},
      {"SinD(90)", 1},
      {"CosD(0)", 1},
      {"TanD(45)", std::tan(45 * 0.017453292519943295)},
      {"ArcSinD(1)", std::asin(1.0) * 57.29577951308232},
      {"ArcCosD(0)", std::acos(0.0) * 57.29577951308232},
      {"ArcTanD(1)", std::atan(1.0) * 57.29577951308232},
      {"ArcTan(1)", std::atan(1.0)},
      {"ArcCos(1)", 0},
      {"ArcSin(0)", 0},
      {"ArcCosH(1)", 0},
      {"ArcSinH(0)", 0},
      {"ArcTanH(0)", 0},
      {"SinH(0)", 0},
      {"CosH(0)", 1},
      {"TanH(0)", 0},
      {"Secant(0)", 1},
      {"Cosecant(1)", 1 / std::sin(1.0)},
      {"Cotan(1)", 1 / std::tan(1.0)},
      {"DegToRad(180)", 180 * 0.017453292519943295},
      {"RadToDeg(1)", 57.29577951308232},
      {"GradToRad(200)", 200 * 0.015707963267948967},
      {"RadToGrad(1)", 63.66197723675813},
      {"Sqrt(Sqr(3) + Sqr(4))", 5},
      {"2 * Max(1, Min(7, 3)) + 1", 7},
  };
  for (const auto& c : cases) {
    const Outcome o = evaluate(QString::fromUtf8(c.text));
    ASSERT_TRUE(o.value.has_value()) << c.text << ": " << o.error.toStdString();
    EXPECT_DOUBLE_EQ(*o.value, c.expected) << c.text;
  }
}

TEST(SsExpEval, ErrorsCarryTheFailureMessage) {
  struct ErrorCase {
    const char* text;
    QString message;
  };
  const ErrorCase cases[] = {
      {"", "Value expected"},
      {" 1+2", "Value expected"},
      {"2 * -3", "Value expected"},
      {"2 ^ -1", "Value expected"},
      {"+-2", "Value expected"},
      {"1 +", "Value expected"},
      {".5", "Value expected"},
      {"1 + * 2", "Value expected"},
      {"()", "Value expected"},
      {"12,5", "incomplete expression"},
      {"1e3", "incomplete expression"},
      {"1 .5", "incomplete expression"},
      {"(1 + 2))", "incomplete expression"},
      {"1 2", "incomplete expression"},
      {"2\n", "incomplete expression"},
      {"(1 + 2", "')' expected"},
      {"Sqrt(4, 9)", "')' expected"},
      {"Sqrt(4", "')' expected"},
      {"Sqrt 16", "'(' expected"},
      {"Sqrt", "'(' expected"},
      {"Max(2)", "',' expected"},
      {"Power(2 3)", "',' expected"},
      {"foo + 1", "Undefined identifier \"foo\""},
      {"my_value", "Undefined identifier \"my\""},
      {"x1y", "Undefined identifier \"x1y\""},
      {"1/0", kZeroDivide},
      {"1/(2-2)", kZeroDivide},
      {"0/0", kInvalidOp},
      {"Sqrt(0-1)", kInvalidOp},
      {"Ln(0)", kZeroDivide},
      {"Ln(0-1)", kInvalidOp},
      {"Log10(0)", kZeroDivide},
      {"Log2(0-2)", kInvalidOp},
      {"ArcCos(2)", kInvalidOp},
      {"ArcSin(2)", kInvalidOp},
      {"ArcCosH(0.5)", kInvalidOp},
      {"ArcTanH(1)", kZeroDivide},
      {"ArcTanH(2)", kInvalidOp},
      {"Cotan(0)", kZeroDivide},
      {"Cosecant(0)", kZeroDivide},
      {"Power(0, 0-1)", kZeroDivide},
      {"Power(0-8, 0.5)", kInvalidOp},
      {"Exp(1000)", kOverflow},
      {"Sqr(Exp(700))", kOverflow},
      {"10 ^ 400", kOverflow},
      {"CosH(1000)", kOverflow},
      {"Round(Exp(50))", kInvalidOp},
      {"Trunc(Exp(50))", kInvalidOp},
      {"Ceil(3000000000)", kInvalidOp},
      {"Floor(0-3000000000)", kInvalidOp},
  };
  for (const auto& c : cases) {
    const Outcome o = evaluate(QString::fromUtf8(c.text));
    EXPECT_FALSE(o.value.has_value()) << c.text << " gave " << o.value.value_or(0);
    EXPECT_EQ(o.error, c.message) << c.text;
  }
}

TEST(SsExpEval, HugeNumberOverflowsInsteadOfBecomingInfinite) {
  EXPECT_EQ(evaluate(QString(400, u'9')).error, kOverflow);
}

TEST(SsExpEval, DeepNestingEndsInTheEvaluatorsError) {
  const int depth = 100000;
  const Outcome parens = evaluate(QString(depth, u'(') + u'1' + QString(depth, u')'));
  EXPECT_FALSE(parens.value.has_value());
  EXPECT_EQ(parens.error, QStringLiteral("expression nested too deeply"));

  QString calls;
  for (int i = 0; i < depth; ++i) calls += QStringLiteral("Abs(");
  const Outcome functions = evaluate(calls + u'1' + QString(depth, u')'));
  EXPECT_EQ(functions.error, QStringLiteral("expression nested too deeply"));

  // Right below the limit the text is fine, and a long flat chain is not nesting at all.
  const int ok = TssExpressionEvaluator::MaxNesting - 1;
  EXPECT_EQ(evaluate(QString(ok, u'(') + u'1' + QString(ok, u')')).value, 1.0);
  QString sum = QStringLiteral("0");
  for (int i = 0; i < 50000; ++i) sum += QStringLiteral("+1");
  EXPECT_EQ(evaluate(sum).value, 50000.0);
}

TEST(SsExpEval, NamedValuesFollowTheCaseRule) {
  TssExpressionEvaluator ev;
  ev.NamedValues().Add(QStringLiteral("Rate"), 2);
  ev.SetExpression(QStringLiteral("rate * 3"));
  EXPECT_EQ(ev.Value(), 6);
  ev.SetCaseSensitive(true);
  EXPECT_TRUE(ev.NamedValues().CaseSensitive());
  try {
    ev.Value();
    FAIL() << "case-sensitive lookup found rate";
  } catch (const EssExpressionError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Undefined identifier \"rate\""));
  }
  ev.SetExpression(QStringLiteral("Rate * 3"));
  EXPECT_EQ(ev.Value(), 6);
}

TEST(SsExpEval, NamedValueHidesBuiltInAndUnderscoreEndsAName) {
  TssExpressionEvaluator ev;
  ev.NamedValues().Add(QStringLiteral("Sin"), 5);
  ev.SetExpression(QStringLiteral("Sin(1)"));
  EXPECT_THROW(
      {
        try {
          ev.Value();
        } catch (const EssExpressionError& e) {
          EXPECT_EQ(e.message(), QStringLiteral("incomplete expression"));
          throw;
        }
      },
      EssExpressionError);

  ev.NamedValues().Add(QStringLiteral("my_value"), 1);
  ev.NamedValues().Add(QStringLiteral("my"), 1);
  ev.SetExpression(QStringLiteral("my_value"));
  EXPECT_THROW(ev.Value(), EssExpressionError);
  ev.SetExpression(QStringLiteral("Sin + 1"));
  EXPECT_EQ(ev.Value(), 6);
}

TEST(SsExpEval, GetValueHandlerIsAskedOncePerNameAndEvaluation) {
  TssExpressionEvaluator ev;
  int calls = 0;
  ev.SetOnGetValue([&](TssExpressionEvaluator* sender, const QString& id, double& v, bool& undef) {
    EXPECT_EQ(sender, &ev);
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(undef);
    if (id == QStringLiteral("x")) {
      ++calls;
      v = 3;
      undef = false;
    }
  });
  ev.SetExpression(QStringLiteral("x + x * x"));
  EXPECT_EQ(ev.Value(), 12);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ev.Value(), 12);
  EXPECT_EQ(calls, 2);

  // A handler that does not know the name lets the built-ins and the error through.
  ev.SetExpression(QStringLiteral("Sqrt(x + 13)"));
  EXPECT_EQ(ev.Value(), 4);
  ev.SetExpression(QStringLiteral("y"));
  EXPECT_THROW(ev.Value(), EssExpressionError);
}

TEST(SsExpEval, UserFunctionComputesItsArgument) {
  TssExpressionEvaluator ev;
  ev.SetOnUserFunction([](TssExpressionEvaluator*, const QString& id, double& v, bool& undef) {
    if (id.compare(QStringLiteral("double"), Qt::CaseInsensitive) == 0) {
      v *= 2;
      undef = false;
    }
  });
  ev.SetExpression(QStringLiteral("Double(1 + 2) + 1"));
  EXPECT_EQ(ev.Value(), 7);
  ev.SetExpression(QStringLiteral("Double 3"));
  try {
    ev.Value();
    FAIL();
  } catch (const EssExpressionError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("'(' expected"));
  }
  ev.SetExpression(QStringLiteral("Triple(3)"));
  try {
    ev.Value();
    FAIL();
  } catch (const EssExpressionError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Undefined identifier \"Triple\""));
  }
}

TEST(SsExpEval, HandlerExceptionBecomesExpressionError) {
  TssExpressionEvaluator ev;
  ev.SetOnGetValue([](TssExpressionEvaluator*, const QString&, double&, bool&) {
    throw std::runtime_error("la base est fermée");
  });
  ev.SetExpression(QStringLiteral("a + 1"));
  try {
    ev.Value();
    FAIL();
  } catch (const EssExpressionError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("la base est fermée"));
  }
  // The failed evaluation left nothing behind: the next one starts afresh.
  ev.SetOnGetValue(nullptr);
  ev.SetExpression(QStringLiteral("2 + 1"));
  EXPECT_EQ(ev.Value(), 3);
}

TEST(SsExpEval, IsBuiltInKnowsTheFortyNames) {
  const char* names[] = {
      "ArcCos",    "ArcCosD", "ArcCosH", "ArcSin",   "ArcSinD",  "ArcSinH", "ArcTanH", "Cosecant",
      "CosH",      "Cotan",   "Log10",   "Log2",     "Ln",       "Secant",  "SinH",    "GradToRad",
      "RadToGrad", "Ceil",    "Floor",   "Abs",      "ArcTan",   "ArcTanD", "Cos",     "CosD",
      "Exp",       "Frac",    "Round",   "Sin",      "SinD",     "Sqr",     "Sqrt",    "Tan",
      "TanD",      "TanH",    "Trunc",   "DegToRad", "RadToDeg", "Min",     "Max",     "Power"};
  for (const char* n : names) {
    EXPECT_TRUE(TssExpressionEvaluator::IsBuiltIn(QString::fromLatin1(n))) << n;
    EXPECT_TRUE(TssExpressionEvaluator::IsBuiltIn(QString::fromLatin1(n).toUpper())) << n;
  }
  EXPECT_FALSE(TssExpressionEvaluator::IsBuiltIn(QStringLiteral("Log")));
  EXPECT_FALSE(TssExpressionEvaluator::IsBuiltIn(QStringLiteral("Sqrt ")));
  EXPECT_FALSE(TssExpressionEvaluator::IsBuiltIn(QString()));
}

TEST(SsExpEval, ChangeNotifications) {
  TssExpressionEvaluator ev;
  int changes = 0;
  ev.SetOnChange([&] { ++changes; });
  ev.SetExpression(QStringLiteral("1"));
  ev.SetExpression(QStringLiteral("1"));
  EXPECT_EQ(changes, 1);
  ev.SetCaseSensitive(true);
  ev.SetCaseSensitive(true);
  EXPECT_EQ(changes, 2);

  ev.BeginLoading();
  ev.SetExpression(QStringLiteral("2"));
  ev.SetCaseSensitive(false);
  EXPECT_EQ(changes, 2);
  ev.EndLoading();
  EXPECT_EQ(changes, 3);

  TssNamedValues source;
  source.SetCaseSensitive(true);
  source.Add(QStringLiteral("a"), 1);
  ev.SetNamedValues(source);
  EXPECT_TRUE(ev.CaseSensitive());
  EXPECT_EQ(ev.NamedValues().Count(), 1);
}

TEST(SsNamedValues, AddReplacesByNameAndKeepsOrder) {
  TssNamedValues list;
  int changes = 0;
  list.SetOnChange([&] { ++changes; });
  list.Add(QStringLiteral("a"), 1);
  list.Add(QStringLiteral("b"), 2);
  list.Add(QStringLiteral("A"), 3);  // same name by the case rule: replaced, moved to the end
  EXPECT_EQ(changes, 3);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetValues(0).Name(), QStringLiteral("b"));
  EXPECT_EQ(list.GetValues(1).Name(), QStringLiteral("A"));
  EXPECT_EQ(list.GetValueByName(QStringLiteral("a")), 3);
  EXPECT_EQ(list.GetValueByIndex(0), 2);
  EXPECT_EQ(list.IndexOf(QStringLiteral("B")), 0);
  EXPECT_EQ(list.IndexOf(QStringLiteral("c")), -1);

  list.BeginUpdate();
  list.Add(QStringLiteral("c"), 4);
  list.Delete(QStringLiteral("b"));
  EXPECT_EQ(changes, 3);
  list.EndUpdate();
  EXPECT_EQ(changes, 4);
  list.EndUpdate();  // not below zero: still notifies as an idle list does
  EXPECT_EQ(changes, 5);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(SsNamedValues, ErrorsAndNames) {
  TssNamedValues list;
  try {
    list.Add(QStringLiteral("a-b"), 1);
    FAIL();
  } catch (const EssBadName& e) {
    EXPECT_EQ(e.message(), QStringLiteral("a-b is not a valid value name"));
  }
  try {
    list.Delete(QStringLiteral("zz"));
    FAIL();
  } catch (const EssNoSuchName& e) {
    EXPECT_EQ(e.message(), QStringLiteral("No value with name \"zz\""));
  }
  EXPECT_THROW(list.GetValueByName(QStringLiteral("zz")), EssNoSuchName);
  try {
    list.GetValues(-1);
    FAIL();
  } catch (const EssNoSuchIndex& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Invalid index -1"));
  }
  list.Add(QStringLiteral("x"), 1);
  EXPECT_THROW(list.GetValueByIndex(1), EssNoSuchIndex);

  EXPECT_TRUE(TssNamedValues::IsValidName(QString()));
  EXPECT_TRUE(TssNamedValues::IsValidName(QStringLiteral("_9aZ")));
  EXPECT_TRUE(TssNamedValues::IsValidName(QStringLiteral("9")));
  EXPECT_FALSE(TssNamedValues::IsValidName(QStringLiteral("é")));
  EXPECT_FALSE(TssNamedValues::IsValidName(QStringLiteral("a b")));
}

TEST(SsNamedValues, AssignAndStoredForm) {
  TssNamedValues a;
  a.SetCaseSensitive(true);
  a.Add(QStringLiteral("one"), 1);
  a.Add(QStringLiteral("two"), 2.5);
  a.Assign(&a);
  EXPECT_EQ(a.Count(), 2);

  TssNamedValues b;
  b.Add(QStringLiteral("old"), 9);
  int changes = 0;
  b.SetOnChange([&] { ++changes; });
  b.Assign(&a);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(b.CaseSensitive());
  ASSERT_EQ(b.Count(), 2);
  EXPECT_EQ(b.GetValues(1).Name(), QStringLiteral("two"));
  EXPECT_THROW(b.Assign(nullptr), std::invalid_argument);

  TssNamedValues empty;
  EXPECT_FALSE(empty.HasStoredValues());
  ASSERT_TRUE(b.HasStoredValues());
  TssNamedValues c;
  c.Add(QStringLiteral("gone"), 0);
  c.LoadStoredValues(b.StoredValues());
  ASSERT_EQ(c.Count(), 2);
  EXPECT_EQ(c.GetValues(0).Name(), QStringLiteral("one"));
  EXPECT_EQ(c.GetValueByIndex(1), 2.5);
}

TEST(SsExpEval, OwnerFreesTheEvaluator) {
  auto owner = std::make_unique<QObject>();
  auto* ev = new TssExpressionEvaluator(owner.get());  // owned by owner
  ev->SetExpression(QStringLiteral("1"));
  EXPECT_EQ(ev->Value(), 1);
  owner.reset();  // ASan reports a leak if it is not freed
}
