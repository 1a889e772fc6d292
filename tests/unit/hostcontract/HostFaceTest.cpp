// The host's face of the importer: what Create gives, and that each operation a host calls on its
// TImporter pointer reaches the engine's importer behind it, callbacks and statuses included.

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <string>
#include <type_traits>

#include "ImpImporter.h"
#include "TImporter.h"

// A host can neither make nor copy an importer of its own: each is the engine's, and the host
// frees it through its TImporter pointer.
static_assert(!std::is_default_constructible_v<TImporter>);
static_assert(!std::is_copy_constructible_v<TImporter> && !std::is_copy_assignable_v<TImporter>);
static_assert(std::has_virtual_destructor_v<TImporter>);
static_assert(std::is_final_v<ImpImporter>);

namespace {

// Lines compared as one text, so that a failure shows them readably.
std::string text(const QStringList& lines) {
  return lines.join(QLatin1Char('\n')).toStdString();
}

QString messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EImporterException& e) {
    return e.message();
  }
  return "no exception";
}

ImpImporter& engineSide(const std::unique_ptr<TImporter>& face) {
  auto* imp = dynamic_cast<ImpImporter*>(face.get());
  if (imp == nullptr) throw std::logic_error("TImporter::Create gave no ImpImporter");
  return *imp;
}

}  // namespace

TEST(HostFace, CreateGivesAnImporterInItsCreationState) {
  const std::unique_ptr<TImporter> face = TImporter::Create();
  ImpImporter& imp = engineSide(face);
  EXPECT_EQ(TImporter::kMaxLigneUnknown, -100);
  EXPECT_EQ(face->MaxLigne, TImporter::kMaxLigneUnknown);
  EXPECT_EQ(face->currligne, -1);
  EXPECT_EQ(face->currFilenumber, 0);
  EXPECT_EQ(face->status_lastresult, prsOk);
  EXPECT_TRUE(face->status_action.isEmpty());
  EXPECT_TRUE(face->status_tabname.isEmpty());
  EXPECT_TRUE(face->status_lasterror.isEmpty());
  EXPECT_FALSE(face->UserAbort);
  EXPECT_TRUE(face->LogDebugLines);
  EXPECT_FALSE(face->OnAddCode);
  ASSERT_EQ(imp.declarations().Levels().Count(), 1);
  EXPECT_EQ(imp.declarations().Levels().Items(0)->fname, "none");
  // Scripts read "currentlinenumber" from the very field the host reads.
  const TImpGlobalField* line = imp.declarations().GlobalFields().findByName("currentlinenumber");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->fValuePtr, &face->currligne);
  EXPECT_NE(TImporter::Create().get(), face.get());
}

TEST(HostFace, EveryDeclarationReachesTheImporter) {
  const std::unique_ptr<TImporter> face = TImporter::Create();
  ImpImporter& imp = engineSide(face);

  TImpLevel* top = face->AddLevel(nullptr, "diffusions");
  TImpLevel* detail = face->AddLevel(top, "detail");
  ASSERT_EQ(imp.declarations().Levels().Count(), 3);
  EXPECT_EQ(imp.declarations().Levels().Items(1), top);
  EXPECT_EQ(imp.declarations().Levels().Items(2), detail);
  EXPECT_EQ(detail->fParent, top);
  EXPECT_EQ(messageOf([&] { face->AddLevel(nullptr, "detail"); }),
            "Le niveau \"detail\" existe déjà");

  // Each overload of AddFieldDef keeps what it was given and nothing of the other.
  ImpValue cell = ImpValue::fromText("host");
  TImpFieldDef* linked = face->AddFieldDef(top, "Duree", iftInteger, &cell, 0);
  TImpFieldDef* named = face->AddFieldDef(detail, "Titre", iftString, QString("TitreFilm"), 40);
  ASSERT_EQ(imp.declarations().FieldDefs().Count(), 2);
  EXPECT_EQ(imp.declarations().FieldDefs().Items(0), linked);
  EXPECT_EQ(imp.declarations().FieldDefs().Items(1), named);
  EXPECT_EQ(linked->fname, "duree");
  EXPECT_EQ(linked->fFieldLink, &cell);
  EXPECT_TRUE(linked->fFieldName.isEmpty());
  EXPECT_EQ(named->fFieldLink, nullptr);
  EXPECT_EQ(named->fFieldName, "TitreFilm");
  EXPECT_EQ(named->fMaxLength, 40);
  EXPECT_EQ(named->flevel, detail);
  EXPECT_EQ(messageOf([&] { face->AddFieldDef(top, "TITRE", iftString, nullptr, 0); }),
            "Champ titre dupliqué");
  EXPECT_TRUE(cell.identical(ImpValue::fromText("host")));

  int32_t societe = 7;
  TImpGlobalField* global = face->AddGlobalField("Societe", iftInteger, &societe, false);
  EXPECT_EQ(imp.declarations().GlobalFields().findByName("societe"), global);
  EXPECT_EQ(global->fValuePtr, &societe);
  EXPECT_EQ(societe, 0);

  face->AddFileName("/tmp/a.csv");
  face->AddFileName("/nowhere/b.xlsx");
  EXPECT_EQ(imp.declarations().FFilenames(), QStringList({"/tmp/a.csv", "/nowhere/b.xlsx"}));
  face->ResetFileNames();
  EXPECT_TRUE(imp.declarations().FFilenames().isEmpty());
}

// A whole import as a host makes it, with its pointer alone: the filter, the input, the run, the
// statuses read and UserAbort written in the callbacks, DumpZones afterwards, and the second run
// that one importer refuses.
TEST(HostFace, AHostRunsAnImportThroughItsPointer) {
  struct Case {
    const char* name;
    QByteArray input;
    int abortAtLine;  // -1: the host lets the run go to its end
    impProcessResultStatus result;
    QString finalAction;
    QStringList posts;  // "code|titre" as the host's cells held them
    QString dumpLine;   // what DumpZones says of the zone after the run
  };
  const Case cases[] = {
      {"headers and two records",
       "Code;Titre\nF1;A\nF2;B\n",
       -1,
       prsOk,
       "Import terminé",
       {"F1|A", "F2|B"},
       "  Zone \"diff\" valide"},
      {"the host stops the run",
       "Code;Titre\nF1;A\nF2;B\nF3;C\n",
       2,
       prsUserAbort,
       "Interruption utilisateur ligne 3",
       {"F1|A"},
       "  Zone \"diff\" valide"},
      {"no headers",
       "Titre;Code\nF1;A\n",
       -1,
       prsHeadersNotFound,
       "En-têtes non trouvés",
       {},
       "  Zone \"diff\" invalide: ZoneGhRegex not found - code{ERR}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString filter = dir.filePath("test.filter");
    const QString input = dir.filePath("input.csv");
    QFile f(filter);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><f><filter type=\"csv\" delim=\";\"/><zones>"
        "<zone name=\"diff\" level=\"diffusions\" col=\"1\" ghregex=\"^Code$\">"
        "<field name=\"code\" col=\"1\" ghregex=\"^Code$\"/><field name=\"titre\" col=\"2\"/>"
        "<newrec><condition type=\"notempty\" field=\"code\"/></newrec></zone></zones></f>");
    f.close();
    QFile in(input);
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(c.input);
    in.close();

    std::unique_ptr<TImporter> face = TImporter::Create();
    ImpValue code, titre;
    TImpLevel* level = face->AddLevel(nullptr, "diffusions");
    face->AddFieldDef(level, "code", iftString, &code, 0);
    face->AddFieldDef(level, "titre", iftString, &titre, 0);
    face->LoadFilter(filter);
    face->AddFileName(input);

    QStringList posts, logs, senders;
    const auto note = [&](TImporter* sender) {
      if (sender != face.get()) senders << QString::number(reinterpret_cast<quintptr>(sender));
    };
    auto onLog = [&](TImporter* s, const QString& m, bool, int) {
      note(s);
      logs << m;
    };
    auto onProgress = [&](TImporter* s, impProgressEventType pet) {
      note(s);
      if (pet == petNewline && s->currligne == c.abortAtLine) s->UserAbort = true;
    };
    auto onPost = [&](TImporter* s, TImpZone* z) {
      note(s);
      for (const auto& zf : *z->fFields)
        if (zf->fFieldDef->fFieldLink) *zf->fFieldDef->fFieldLink = zf->Value;
      posts << code.text() + "|" + titre.text();
    };
    face->LogDebugLines = false;
    EXPECT_EQ(face->DoImport(false, 0, onLog, onProgress, onPost), c.result);
    EXPECT_EQ(face->status_action.toStdString(), c.finalAction.toStdString());
    EXPECT_EQ(text(posts), text(c.posts));
    EXPECT_EQ(text(senders), "");
    ASSERT_FALSE(logs.isEmpty());
    EXPECT_EQ(logs.back().toStdString(), c.finalAction.toStdString());

    logs.clear();
    face->DumpZones();
    EXPECT_EQ(text(logs), c.dumpLine.toStdString());

    EXPECT_EQ(messageOf([&] { face->DoImport(false, 0, nullptr, nullptr, nullptr); }),
              "Champ global filename dupliqué");
    face.reset();  // through the host's pointer: the sanitizer build sees every release
  }
}
