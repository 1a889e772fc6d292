// Zone operations: finding fields, reset, cloning, closing a record and the validity test.

#include <gtest/gtest.h>

#include "ImpImporter.h"
#include "ImpModel.h"

namespace {

struct LogLine {
  QString text;
  bool debug;
  int indent;
};

// A zone of the importer's level "data" with fields made from definitions of the importer.
class ZoneFixture : public ::testing::Test {
 protected:
  ZoneFixture() {
    level = imp.AddLevel(nullptr, "data");
    zone = addZone("detail");
  }

  TImpZone* addZone(const QString& name) {
    TImpZone* z = imp.model().AddZone();
    z->fname = name;
    z->fLevel = level;
    z->fZoneType = ztData;
    return z;
  }

  TImpFieldDef* def(const QString& name, impFieldType t = iftString) {
    for (const auto& d : imp.declarations().FieldDefs())
      if (d->fname == name) return d.get();
    return imp.AddFieldDef(level, name, t, QString("col_") + name, 0);
  }

  TImpZoneField* addField(TImpZone* z, const QString& name, int start = 0,
                          impFieldType t = iftString) {
    auto f = std::make_unique<TImpZoneField>();
    f->fFieldDef = def(name, t);
    f->fZone = z;
    f->fOriginalStart = start;
    f->fStart = start;
    TImpZoneField* p = f.get();
    z->fFields->Add(std::move(f));
    return p;
  }

  void captureLog() {
    imp.run().SetOnLog([this](TImporter* sender, const QString& m, bool d, int i) {
      EXPECT_EQ(sender, &imp);
      log.push_back({m, d, i});
    });
  }

  ImpImporter imp;
  TImpLevel* level = nullptr;
  TImpZone* zone = nullptr;
  std::vector<LogLine> log;
};

}  // namespace

TEST_F(ZoneFixture, FindFieldFoldsAsciiWhileFindFieldUpIsExactAndClimbs) {
  TImpZoneField* montant = addField(zone, "montant");
  TImpZone* child = addZone("child");
  child->fParent = zone;
  TImpZoneField* own = addField(child, "titre");

  EXPECT_EQ(zone->FindField("Montant"), montant);
  EXPECT_EQ(zone->FindField("MONTANT"), montant);
  EXPECT_EQ(zone->FindField("absent"), nullptr);
  EXPECT_EQ(zone->FindFieldUp("Montant"), nullptr);
  EXPECT_EQ(zone->FindFieldUp("montant"), montant);
  EXPECT_EQ(child->FindFieldUp("montant"), montant);
  EXPECT_EQ(child->FindFieldUp("titre"), own);
  EXPECT_EQ(child->FindField("montant"), nullptr);
  EXPECT_EQ(child->FindFieldUp("nowhere"), nullptr);
}

TEST_F(ZoneFixture, ResetRestoresFieldColumnsButKeepsTheZoneColumn) {
  zone->fStart = 7;
  zone->ghfound = zone->isvalid = zone->isopen = zone->IgnoreCurrentRec = true;
  zone->ZoneIsActive = false;
  zone->ZoneIsExcluded = true;
  zone->fActiveZoneGroupIdentifier = "g1";
  TImpZoneField* plain = addField(zone, "a", 3);
  TImpZoneField* headed = addField(zone, "b", -1);
  headed->fghregex = "^B$";
  headed->ghfound = true;
  plain->fStart = 12;
  plain->fIsActiveCol = "montant+2";
  plain->fIsActiveStart = 9;
  headed->fIsActiveCol = "C";
  headed->fIsActiveStart = 3;
  plain->IsPostable = plain->fWasDisabled = plain->WasOnceValid = true;
  plain->Value = ImpValue::fromText("v");
  plain->OldValue = ImpValue::fromText("o");
  plain->LastLineValue = ImpValue::fromText("l");
  plain->LastNonEmptyValue = ImpValue::fromText("n");

  zone->Reset(ireNewTab);

  EXPECT_EQ(zone->fStart, 7);
  EXPECT_FALSE(zone->ghfound || zone->isvalid || zone->isopen || zone->IgnoreCurrentRec);
  EXPECT_TRUE(zone->ZoneIsActive);
  EXPECT_FALSE(zone->ZoneIsExcluded);
  EXPECT_TRUE(zone->fActiveZoneGroupIdentifier.isEmpty());
  EXPECT_TRUE(plain->ghfound);
  EXPECT_FALSE(headed->ghfound);
  EXPECT_EQ(plain->fStart, 3);
  EXPECT_EQ(headed->fStart, -1);
  EXPECT_EQ(plain->fIsActiveStart, -2);
  EXPECT_EQ(headed->fIsActiveStart, 3);
  EXPECT_FALSE(plain->IsPostable || plain->fWasDisabled);
  EXPECT_TRUE(plain->WasOnceValid);
  EXPECT_TRUE(plain->Value.isNull());
  EXPECT_TRUE(plain->OldValue.isNull());
  EXPECT_TRUE(plain->LastLineValue.identical(ImpValue::fromText("l")));
  EXPECT_TRUE(plain->LastNonEmptyValue.identical(ImpValue::fromText("n")));
}

TEST_F(ZoneFixture, ResetEmptiesTheRowsOfATableZoneOnly) {
  auto table = std::make_unique<TImpTable>();
  table->vt = std::make_unique<ImpMemTable>();
  table->vt->Columns.push_back({"t.code", iftString});
  table->vt->Rows.push_back({ImpValue::fromText("x")});
  zone->fImpTable = imp.model().AddTable(std::move(table));

  zone->fZoneType = ztData;
  zone->Reset(ireNewFile);
  EXPECT_EQ(zone->fImpTable->vt->Rows.size(), 1u);
  zone->fZoneType = ztTable;
  zone->Reset(ireNewFile);
  EXPECT_TRUE(zone->fImpTable->vt->Rows.empty());
  EXPECT_EQ(zone->fImpTable->vt->Columns.size(), 1u);
}

TEST_F(ZoneFixture, CloseRecordKeepsHistoryAndSkipsEmptyTextsAndNulls) {
  TImpZoneField* text = addField(zone, "titre", 1, iftString);
  TImpZoneField* num = addField(zone, "duree", 2, iftInteger);
  TImpZoneField* nul = addField(zone, "code", 3, iftString);
  text->LastNonEmptyValue = ImpValue::fromText("earlier");
  text->Value = ImpValue::fromText("");
  num->Value = ImpValue::fromInt32(30);
  nul->LastNonEmptyValue = ImpValue::fromText("kept");
  nul->Value = ImpValue::null();
  zone->isopen = true;

  zone->CloseRecord(false);

  EXPECT_FALSE(zone->isopen);
  EXPECT_TRUE(text->OldValue.identical(ImpValue::fromText("")));
  EXPECT_TRUE(text->LastNonEmptyValue.identical(ImpValue::fromText("earlier")));
  EXPECT_TRUE(text->Value.isNull());
  EXPECT_TRUE(num->OldValue.identical(ImpValue::fromInt32(30)));
  EXPECT_TRUE(num->LastNonEmptyValue.identical(ImpValue::fromInt32(30)));
  EXPECT_TRUE(nul->OldValue.isNull());
  EXPECT_TRUE(nul->LastNonEmptyValue.identical(ImpValue::fromText("kept")));
}

TEST_F(ZoneFixture, AbandonedRecordKeepsItsValues) {
  TImpZoneField* f = addField(zone, "titre", 1);
  f->Value = ImpValue::fromText("v");
  zone->isopen = true;
  zone->CloseRecord(true);
  EXPECT_FALSE(zone->isopen);
  EXPECT_TRUE(f->Value.identical(ImpValue::fromText("v")));
  EXPECT_TRUE(f->OldValue.isEmpty());
}

TEST_F(ZoneFixture, CloneCopiesSettingsAndRebindsFieldsOfTheClone) {
  TImpLookupTable lookup;
  zone->fStart = 4;
  zone->fghregex = "^Détail";
  zone->fNewrecOperator = nroOr;
  zone->fZoneGroupIdentifier = "zg";
  zone->fActiveZoneGroupIdentifier = "active";
  zone->fHasStorableFields = true;
  zone->isvalid = true;
  TImpZoneField* a = addField(zone, "a", 1);
  TImpZoneField* b = addField(zone, "b", 2);
  a->fSaveRegex = "^x";
  a->fExcludeZone = true;
  a->keepcrlf = true;
  a->fCheckRegex = "\\d+";
  a->forcedvalue = ImpValue::fromInt32(5);
  a->Value = ImpValue::fromText("run-time");
  // A concat helper on a names the later field b.
  auto h = std::make_unique<TImpHelper>();
  h->fParentZoneField = a;
  h->fType = htConcat;
  h->fReplace = "-";
  h->fLookup = &lookup;
  h->fSecondZoneField = b;
  a->fHelpers->Add(std::move(h));
  auto c = std::make_unique<TImpNewrecCondition>();
  c->fField = b;
  c->fType = nrctEveryNthLine;
  c->NthLineModulo = 3;
  zone->fNewrecConditions.Add(std::move(c));
  auto always = std::make_unique<TImpNewrecCondition>();
  always->fType = nrctAlways;
  zone->fNewrecConditions.Add(std::move(always));

  TImpZone* clone = addZone("");
  clone->CloneFrom(zone, true);

  EXPECT_EQ(clone->fname, "*clone of detail*");
  EXPECT_TRUE(clone->fIsClone);
  EXPECT_EQ(clone->fStart, 4);
  EXPECT_EQ(clone->fghregex, "^Détail");
  EXPECT_EQ(clone->fNewrecOperator, nroOr);
  EXPECT_EQ(clone->fZoneGroupIdentifier, "zg");
  EXPECT_TRUE(clone->fActiveZoneGroupIdentifier.isEmpty());
  EXPECT_TRUE(clone->fHasStorableFields);
  EXPECT_FALSE(clone->isvalid);
  EXPECT_EQ(clone->fImporter, &imp);
  ASSERT_EQ(clone->fFields->Count(), 2);
  TImpZoneField* ca = clone->fFields->Items(0);
  TImpZoneField* cb = clone->fFields->Items(1);
  EXPECT_EQ(ca->fZone, clone);
  EXPECT_EQ(ca->fFieldDef, a->fFieldDef);
  EXPECT_EQ(ca->fCheckRegex, "\\d+");
  EXPECT_TRUE(ca->forcedvalue.identical(ImpValue::fromInt32(5)));
  EXPECT_TRUE(ca->fSaveRegex.isEmpty());
  EXPECT_FALSE(ca->fExcludeZone);
  EXPECT_FALSE(ca->keepcrlf);
  EXPECT_TRUE(ca->Value.isEmpty());
  ASSERT_EQ(ca->fHelpers->Count(), 1);
  TImpHelper* ch = ca->fHelpers->Items(0);
  EXPECT_EQ(ch->fParentZoneField, ca);
  EXPECT_EQ(ch->fSecondZoneField, cb);
  EXPECT_EQ(ch->fLookup, &lookup);
  EXPECT_EQ(ch->fReplace, "-");
  ASSERT_EQ(clone->fNewrecConditions.Count(), 2);
  EXPECT_EQ(clone->fNewrecConditions.Items(0)->fField, cb);
  EXPECT_EQ(clone->fNewrecConditions.Items(0)->fType, nrctEveryNthLine);
  EXPECT_EQ(clone->fNewrecConditions.Items(0)->NthLineModulo, 3);
  EXPECT_EQ(clone->fNewrecConditions.Items(1)->fField, nullptr);

  TImpZone* bare = addZone("");
  bare->CloneFrom(zone, false);
  EXPECT_EQ(bare->fFields->Items(0)->fHelpers->Count(), 0);
}

// Validity: each case lists the fields as (start, optional, header found, excludes).
struct FieldSpec {
  int start;
  bool optional;
  bool ghfound;
  bool exclude;
};
struct ValidityCase {
  const char* name;
  int zoneStart;
  bool zoneHeaderPattern;
  bool zoneHeaderFound;
  std::vector<FieldSpec> fields;
  bool valid;
  bool excluded;
};

TEST_F(ZoneFixture, ValidityRules) {
  const ValidityCase cases[] = {
      {"all placed",
       2,
       false,
       false,
       {{1, false, true, false}, {2, false, true, false}},
       true,
       false},
      {"no column", 0, false, false, {{1, false, true, false}}, false, false},
      {"header pattern not found", 2, true, false, {{1, false, true, false}}, false, false},
      {"header pattern found", 2, true, true, {{1, false, true, false}}, true, false},
      {"nothing placed",
       2,
       false,
       false,
       {{0, false, true, false}, {0, true, true, false}},
       false,
       false},
      {"optional field places the zone",
       2,
       false,
       false,
       {{0, false, true, false}, {3, true, false, false}},
       true,
       false},
      {"mandatory auto column",
       2,
       false,
       false,
       {{1, false, true, false}, {-1, false, false, false}},
       false,
       false},
      {"mandatory header missing", 2, false, false, {{4, false, false, false}}, false, false},
      {"excluding field found",
       2,
       false,
       false,
       {{1, false, true, false}, {5, true, true, true}},
       false,
       true},
      {"excluding field without header",
       2,
       false,
       false,
       {{1, false, true, false}, {5, true, false, true}},
       true,
       false},
      {"unplaced mandatory field stops before exclusion",
       2,
       false,
       false,
       {{-1, false, false, false}, {5, false, true, true}},
       false,
       false},
  };
  captureLog();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TImpZone* z = addZone(QString("z%1").arg(imp.model().Zones().Count()));
    z->fStart = c.zoneStart;
    if (c.zoneHeaderPattern) z->fghregex = "^H";
    z->ghfound = c.zoneHeaderFound;
    int n = 0;
    for (const auto& fs : c.fields) {
      TImpZoneField* f = addField(z, QString("f%1").arg(n++), fs.start);
      f->Optional = fs.optional;
      f->ghfound = fs.ghfound;
      f->fExcludeZone = fs.exclude;
    }
    log.clear();
    z->Validate();
    EXPECT_EQ(z->isvalid, c.valid);
    EXPECT_EQ(z->ZoneIsExcluded, c.excluded);
    if (c.excluded) {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].text,
                QString("Zone %1 : le champ f%2 exclut la zone").arg(z->fname).arg(n - 1));
      EXPECT_FALSE(log[0].debug);
      EXPECT_EQ(log[0].indent, 0);
    } else {
      EXPECT_TRUE(log.empty());
    }
  }
}

TEST_F(ZoneFixture, LevelNoneIsAlwaysValidAndAbortsInvalidateTheOthers) {
  TImpZone* z = addZone("free");
  z->fLevel = imp.declarations().Levels().FindLevel("none");
  imp.run().StopTab();
  z->Validate();
  EXPECT_TRUE(z->isvalid);

  TImpZone* d = addZone("d");
  d->fStart = 1;
  addField(d, "x", 1)->ghfound = true;
  d->Validate();
  EXPECT_FALSE(d->isvalid);
  imp.run().StartPass();  // a new pass is read again
  imp.run().StopFile();
  d->Validate();
  EXPECT_FALSE(d->isvalid);
  imp.run().StartSheets();  // so is a new file
  d->Validate();
  EXPECT_TRUE(d->isvalid);
  d->ZoneIsExcluded = true;
  d->Validate();
  EXPECT_FALSE(d->isvalid);
}

TEST_F(ZoneFixture, ExclusionWithoutLogCallbackOrImporterStaysSilent) {
  TImpZone* z = addZone("x");
  z->fStart = 1;
  TImpZoneField* f = addField(z, "f", 2);
  f->ghfound = true;
  f->fExcludeZone = true;
  z->Validate();
  EXPECT_TRUE(z->ZoneIsExcluded);

  TImpZone orphan;
  orphan.fLevel = level;
  orphan.fStart = 1;
  auto of = std::make_unique<TImpZoneField>();
  of->fFieldDef = def("f");
  of->fStart = 1;
  of->ghfound = true;
  of->fExcludeZone = true;
  orphan.fFields->Add(std::move(of));
  orphan.Validate();
  EXPECT_TRUE(orphan.ZoneIsExcluded);
  EXPECT_FALSE(orphan.isvalid);
}
