// The importer's declarations: levels, field definitions, global fields, file names, log.

#include <gtest/gtest.h>

#include "ImpEngineState.h"
#include "ImpImporter.h"

namespace {

QString messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EImporterException& e) {
    return e.message();
  }
  return "no exception";
}

}  // namespace

TEST(Importer, CreationState) {
  ImpImporter imp;
  ASSERT_EQ(imp.declarations().Levels().Count(), 1);
  EXPECT_EQ(imp.declarations().Levels().Items(0)->fname, "none");
  EXPECT_EQ(imp.declarations().Levels().Items(0)->fParent, nullptr);
  EXPECT_EQ(imp.currligne, -1);
  EXPECT_EQ(imp.MaxLigne, -100);
  EXPECT_EQ(imp.model().settings().MaxHeader, 20);
  EXPECT_EQ(imp.model().settings().Encoding, "UTF8");
  EXPECT_EQ(imp.input().Engine(), eeFileRead);
  EXPECT_EQ(imp.model().settings().xlsEngine, eeCx);
  EXPECT_EQ(imp.input().csvDelim(), QChar(0));
  EXPECT_EQ(imp.input().zsr_lastlinenumber(), -1);
  EXPECT_EQ(imp.run().FirstLineNumberAfterHeaders(), -1);
  EXPECT_EQ(imp.status_lastresult, prsOk);
  ASSERT_EQ(imp.declarations().GlobalFields().Count(), 1);
  TImpGlobalField* g = imp.declarations().GlobalFields().findByName("CurrentLineNumber");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->ftype, iftInteger);
  EXPECT_FALSE(g->IsVariant);
  EXPECT_EQ(g->fValuePtr, &imp.currligne);
}

TEST(Importer, DuplicateDeclarationsAreRefusedAndAddNothing) {
  ImpImporter imp;
  EXPECT_EQ(messageOf([&] { imp.AddLevel(nullptr, "none"); }), "Le niveau \"none\" existe déjà");
  TImpLevel* upper = imp.AddLevel(nullptr, "None");
  EXPECT_EQ(upper->fname, "None");
  TImpLevel* child = imp.AddLevel(upper, "detail");
  EXPECT_EQ(child->fParent, upper);
  EXPECT_EQ(imp.declarations().Levels().Count(), 3);

  TImpFieldDef* titre = imp.AddFieldDef(upper, "Titre", iftString, nullptr, 10);
  EXPECT_EQ(titre->fname, "titre");
  EXPECT_EQ(messageOf([&] { imp.AddFieldDef(child, "TITRE", iftInteger, nullptr, 0); }),
            "Champ titre dupliqué");
  EXPECT_EQ(messageOf([&] { imp.AddFieldDef(child, "titre", iftInteger, QString("x"), 0); }),
            "Champ titre dupliqué");
  EXPECT_EQ(imp.declarations().FieldDefs().Count(), 1);

  EXPECT_EQ(messageOf([&] { imp.AddGlobalField("currentlinenumber", iftInteger, nullptr, false); }),
            "Champ global currentlinenumber dupliqué");
  QString s;
  imp.AddGlobalField("Société", iftString, &s, false);
  EXPECT_EQ(messageOf([&] { imp.AddGlobalField("SOCIété", iftString, &s, false); }),
            "Champ global société dupliqué");
  EXPECT_EQ(imp.declarations().GlobalFields().Count(), 2);
}

TEST(Importer, FieldDefinitionsCarryLinkOrFieldName) {
  ImpImporter imp;
  TImpLevel* l = imp.AddLevel(nullptr, "diffusions");
  ImpValue cell = ImpValue::fromText("untouched");
  TImpFieldDef* linked = imp.AddFieldDef(l, "duree", iftInteger, &cell, 0);
  TImpFieldDef* named = imp.AddFieldDef(l, "Annonceur", iftString, QString("annonceur"), 80);
  EXPECT_EQ(linked->fFieldLink, &cell);
  EXPECT_TRUE(linked->fFieldName.isEmpty());
  EXPECT_EQ(linked->flevel, l);
  EXPECT_EQ(named->fFieldLink, nullptr);
  EXPECT_EQ(named->fFieldName, "annonceur");
  EXPECT_EQ(named->fMaxLength, 80);
  EXPECT_TRUE(cell.identical(ImpValue::fromText("untouched")));
}

TEST(Importer, GlobalFieldsResetTheHostVariable) {
  struct Case {
    impFieldType type;
    ImpValue expected;
  };
  const Case variants[] = {
      {iftString, ImpValue::fromText("")},      {iftInteger, ImpValue::fromInt32(0)},
      {iftFloat, ImpValue::fromCurrencyRaw(0)}, {iftBoolean, ImpValue::fromBool(false)},
      {iftDate, ImpValue::fromInt32(0)},        {iftNull, ImpValue::null()},
  };
  ImpImporter imp;
  int n = 0;
  for (const auto& c : variants) {
    ImpValue cell = ImpValue::fromText("seven");
    imp.AddGlobalField(QString("v%1").arg(n++), c.type, &cell, true);
    EXPECT_TRUE(cell.identical(c.expected))
        << impFieldTypeNames[c.type] << " " << qPrintable(cell.debugString());
  }

  QString s = "x";
  int32_t i = 7;
  double f = 2.5;
  double d = 45000.5;
  bool b = true;
  imp.AddGlobalField("s", iftString, &s, false);
  imp.AddGlobalField("i", iftInteger, &i, false);
  imp.AddGlobalField("f", iftFloat, &f, false);
  imp.AddGlobalField("d", iftDate, &d, false);
  imp.AddGlobalField("b", iftBoolean, &b, false);
  int32_t untyped = 9;
  imp.AddGlobalField("n", iftNull, &untyped, false);
  imp.AddGlobalField("nolink", iftInteger, nullptr, true);
  EXPECT_EQ(untyped, 9);
  EXPECT_TRUE(s.isEmpty());
  EXPECT_EQ(i, 0);
  EXPECT_EQ(f, 0.0);
  EXPECT_EQ(d, 0.0);
  EXPECT_FALSE(b);
  TImpGlobalField* gi = imp.declarations().GlobalFields().findByName("i");
  ASSERT_NE(gi, nullptr);
  EXPECT_EQ(gi->fValuePtr, &i);
  EXPECT_FALSE(gi->IsVariant);
}

TEST(Importer, FileNamesAndLog) {
  ImpImporter imp;
  imp.AddFileName("/tmp/a.csv");
  imp.AddFileName("/nowhere/b.xlsx");
  EXPECT_EQ(imp.declarations().FFilenames(), QStringList({"/tmp/a.csv", "/nowhere/b.xlsx"}));
  imp.ResetFileNames();
  EXPECT_TRUE(imp.declarations().FFilenames().isEmpty());

  imp.run().Log("silent");  // no callback: nothing happens
  std::vector<std::tuple<QString, bool, int>> lines;
  imp.run().SetOnLog([&](TImporter* s, const QString& m, bool d, int i) {
    EXPECT_EQ(s, &imp);
    lines.emplace_back(m, d, i);
  });
  imp.run().Log("trace");
  imp.run().Log("user", false, 5);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::make_tuple(QString("trace"), true, 0));
  EXPECT_EQ(lines[1], std::make_tuple(QString("user"), false, 5));
}

TEST(Importer, EngineCellsAreSharedAcrossCalls) {
  impFileNameCell() = ImpValue::fromText("a.csv");
  EXPECT_TRUE(impFileNameCell().identical(ImpValue::fromText("a.csv")));
  EXPECT_FALSE(&impFileNameCell() == &impTabNameCell());
}

TEST(Importer, FreesAFullModelWithoutLoadingOrRunning) {
  auto imp = std::make_unique<ImpImporter>();
  TImpLevel* l = imp->AddLevel(nullptr, "data");
  TImpZone* z = imp->model().AddZone();
  z->fLevel = l;
  auto f = std::make_unique<TImpZoneField>();
  f->fFieldDef = imp->AddFieldDef(l, "x", iftString, nullptr, 0);
  f->fHelpers->Add(std::make_unique<TImpHelper>());
  z->fFields->Add(std::move(f));
  z->fNewrecConditions.Add(std::make_unique<TImpNewrecCondition>());
  imp.reset();
  SUCCEED();
}
