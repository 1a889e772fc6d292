#pragma once
// A small import model for the filter-script tests: a level "diffusions" with one zone and its
// fields, a child zone, global fields, an option and a lookup table; log lines are recorded.

#include <QStringList>
#include <memory>

#include "ImpConvert.h"
#include "ImpEngineState.h"
#include "ImpImporter.h"
#include "ImpScripts.h"
#include "TPSScript.h"

struct ScriptFixture {
  ImpImporter imp;
  TImpLevel* level = nullptr;
  TImpLevel* childLevel = nullptr;
  TImpZone* zone = nullptr;
  TImpZone* child = nullptr;
  QStringList userLog, debugLog;
  QString gtext;
  int32_t gint = 0;
  ImpValue gvar;
  std::vector<std::unique_ptr<TPSScript>> scripts;

  ScriptFixture() {
    setImpDecimalSeparator(u',');
    level = imp.AddLevel(nullptr, QStringLiteral("diffusions"));
    childLevel = imp.AddLevel(level, QStringLiteral("lignes"));
    imp.AddFieldDef(level, QStringLiteral("nom"), iftString, nullptr, 0);
    imp.AddFieldDef(level, QStringLiteral("duree"), iftInteger, nullptr, 0);
    imp.AddFieldDef(level, QStringLiteral("prix"), iftFloat, nullptr, 0);
    imp.AddFieldDef(level, QStringLiteral("jour"), iftDate, nullptr, 0);
    imp.AddFieldDef(level, QStringLiteral("actif"), iftBoolean, nullptr, 0);
    imp.AddFieldDef(childLevel, QStringLiteral("titre"), iftString, nullptr, 0);
    imp.AddGlobalField(QStringLiteral("gtext"), iftString, &gtext, false);
    imp.AddGlobalField(QStringLiteral("gint1"), iftInteger, &gint, false);
    imp.AddGlobalField(QStringLiteral("gvar"), iftString, &gvar, true);
    zone = addZone(QStringLiteral("Z"), level, {"nom", "duree", "prix", "jour", "actif"});
    child = addZone(QStringLiteral("C"), childLevel, {"titre"});
    child->fParent = zone;
    imp.model().AddOption()->fname = QStringLiteral("mode");
    TImpLookupTable* lt = imp.model().AddLookupTable();
    lt->FName = QStringLiteral("pays");
    lt->SetValue(QStringLiteral("fr"), ImpValue::fromText(QStringLiteral("France")));
    lt->SetValue(QStringLiteral("de"), ImpValue::fromText(QStringLiteral("Allemagne")));
    lt->SetValue(QStringLiteral("be=x"), ImpValue::null());
    imp.run().SetOnLog([this](TImporter*, const QString& m, bool isDebug, int) {
      (isDebug ? debugLog : userLog) << m;
    });
    CurrentImporter = &imp;
    CurrentZone = nullptr;
  }

  TImpZone* addZone(const QString& name, TImpLevel* lvl,
                    std::initializer_list<const char*> fields) {
    TImpZone* z = imp.model().AddZone();
    z->fname = name;
    z->fLevel = lvl;
    for (const char* f : fields) {
      auto zf = std::make_unique<TImpZoneField>();
      for (const auto& d : imp.declarations().FieldDefs())
        if (d->fname == QLatin1String(f)) zf->fFieldDef = d.get();
      zf->fZone = z;
      z->fFields->Add(std::move(zf));
    }
    return z;
  }

  TImpZoneField* field(TImpZone* z, const char* name) {
    return z->FindField(QString::fromLatin1(name));
  }

  TPSScript* compile(const QString& text, const QString& name = QStringLiteral("test")) {
    scripts.push_back(CompileScript(imp.declarations(), imp.run(), name, text));
    return scripts.back().get();
  }
};
