// The run driver and the behaviours a golden file cannot show: exceptions leaving DoImport,
// aborts set by the host, a second run, limits of the header search, ended passes.

#include <gtest/gtest.h>

#include <stdexcept>

#include "ImpRegexCache.h"
#include "RunFixture.h"

TEST(Run, NoFileIsAFatalErrorWithTwoStatusEvents) {
  RunHost h;
  declareCodeTitre(h);
  h.loadCsvFilter(kCodeTitreZone);
  EXPECT_EQ(h.run(), prsFatalError);
  EXPECT_EQ(h.imp->status_action, "Aucun fichier à traiter");
  ASSERT_EQ(h.events.progress.size(), 2u);
  EXPECT_EQ(h.events.progress[0], petStatusupdate);
  EXPECT_EQ(h.events.progress[1], petStatusupdate);
  EXPECT_EQ(h.events.logs, QStringList{"Aucun fichier à traiter"});
}

TEST(Run, PostCallbackExceptionLeavesAfterTheFinalReport) {
  RunHost h;
  declareCodeTitre(h);
  h.loadCsvFilter(kCodeTitreZone);
  h.input("Code;Titre\nF1;A\nF2;B\n");
  h.onPostHook = [](TImporter*, TImpZone*) { throw std::runtime_error("disque plein"); };
  EXPECT_THROW(h.run(), std::runtime_error);
  ASSERT_FALSE(h.events.progress.empty());
  EXPECT_EQ(h.events.progress.back(), petStatusupdate);
  EXPECT_EQ(h.events.actions.back(), "Lecture des données");
  EXPECT_EQ(h.events.logs.back(), "Lecture des données");
  EXPECT_EQ(h.events.posts.size(), 1);  // the one that raised
}

TEST(Run, SecondRunOnTheSameImporterRaisesAfterItsReport) {
  RunHost h;
  declareCodeTitre(h);
  h.loadCsvFilter(kCodeTitreZone);
  h.input("Code;Titre\nF1;A\n");
  EXPECT_EQ(h.run(), prsOk);
  h.events = RunEvents{};
  try {
    h.run();
    FAIL() << "no exception";
  } catch (const EImporterException& e) {
    EXPECT_EQ(e.message(), "Champ global filename dupliqué");
  }
  EXPECT_EQ(h.events.progress.back(), petStatusupdate);
  EXPECT_EQ(h.events.logs.back(), "Analyse du fichier");
}

TEST(Run, UserAbortStopsAfterTheLineAndSkipsLaterFiles) {
  RunHost h;
  declareCodeTitre(h);
  h.loadCsvFilter(kCodeTitreZone);
  h.input("Code;Titre\nF1;A\nF2;B\nF3;C\nF4;D\n", "a.csv");
  h.input("Code;Titre\nG1;A\n", "b.csv");
  h.onProgressHook = [](TImporter* s, impProgressEventType pet) {
    if (pet == petNewline && s->currligne == 2) s->UserAbort = true;
  };
  EXPECT_EQ(h.run(), prsUserAbort);
  EXPECT_EQ(h.imp->status_action, "Interruption utilisateur ligne 3");
  EXPECT_EQ(h.imp->status_lastresult, prsUserAbort);
  // The aborted line still closes F1 but fills nothing; b.csv is never read.
  EXPECT_EQ(h.events.posts, QStringList{"diff|2|code=str:F1,titre=str:A"});
  EXPECT_EQ(h.imp->currFilenumber, 1);
}

TEST(Run, HeaderSearchGivesUpAfterMaxHeaderLines) {
  for (const int headerLine : {19, 20}) {
    RunHost h;
    declareCodeTitre(h);
    h.loadCsvFilter(kCodeTitreZone);
    QByteArray text;
    for (int i = 0; i < headerLine; ++i) text += "titre;\n";
    text += "Code;Titre\nF1;A\n";
    h.input(text);
    const impProcessResultStatus r = h.run();
    if (headerLine == 19) {
      EXPECT_EQ(r, prsOk);
      EXPECT_EQ(h.events.posts.size(), 1);
    } else {
      EXPECT_EQ(r, prsHeadersNotFound);
      EXPECT_EQ(h.imp->currligne, 19);
      EXPECT_TRUE(h.events.logs.contains("En-têtes non trouvés"));
    }
  }
}

TEST(Run, EmptyTextFileEndsItsPass) {
  RunHost h;
  declareCodeTitre(h);
  h.loadCsvFilter(kCodeTitreZone);
  h.input("");
  EXPECT_EQ(h.run(), prsHeadersNotFound);
  EXPECT_EQ(h.imp->MaxLigne, -1);
}

TEST(Run, ZonesWithoutHeadersReadFromTheFirstLine) {
  RunHost h;
  declareCodeTitre(h);
  h.loadCsvFilter(
      "<zone name=\"diff\" level=\"diffusions\" col=\"1\">"
      "<field name=\"code\" col=\"1\"/><field name=\"titre\" col=\"2\"/>"
      "<newrec><condition type=\"always\"/></newrec></zone>");
  h.input("F1;A\nF2;B\n");
  EXPECT_EQ(h.run(), prsOk);
  EXPECT_EQ(h.events.posts,
            (QStringList{"diff|1|code=str:F1,titre=str:A", "diff|1|code=str:F2,titre=str:B"}));
  EXPECT_EQ(h.imp->run().FirstLineNumberAfterHeaders(), 0);
}

TEST(Run, APostedZoneKeepsTheLineItsRecordOpenedOn) {
  // A's record goes on over its second line and is posted as B's line is read; B is posted at
  // the end of the file, on its own line.
  RunHost h;
  declareCodeTitre(h);
  h.loadCsvFilter(
      "<zone name=\"diff\" level=\"diffusions\" col=\"1\" ghregex=\"^Code$\">"
      "<field name=\"code\" col=\"1\" ghregex=\"^Code$\"/><field name=\"titre\" col=\"2\"/>"
      "<newrec><condition type=\"regex\" field=\"code\" regex=\"\\S\"/></newrec></zone>");
  h.input("Code;Titre\nA;t1\n;t2\nB;t3\n");
  QStringList opened;
  h.onPostHook = [&](TImporter* s, TImpZone* z) {
    opened << QStringLiteral("%1 read on %2").arg(s->currligne).arg(z->RecordLine);
  };
  EXPECT_EQ(h.run(), prsOk);
  EXPECT_EQ(opened, (QStringList{"3 read on 1", "3 read on 3"}));
}

TEST(Run, SheetSwitchOnEveryLineStillEnds) {
  // Every line holds the switch: each pass would restart on its own first line.
  RunHost h;
  declareCodeTitre(h);
  h.field("marker", iftString);
  h.loadCsvFilter(
      "<zone name=\"sw\" level=\"none\" type=\"sheetswitch\" col=\"1\">"
      "<field name=\"marker\" col=\"1\"/>"
      "<newrec><condition type=\"regex\" field=\"marker\" regex=\"^T\"/></newrec></zone>"
      "<zone name=\"diff\" level=\"diffusions\" col=\"1\">"
      "<field name=\"code\" col=\"1\"/><field name=\"titre\" col=\"2\"/>"
      "<newrec><condition type=\"always\"/></newrec></zone>");
  h.input("T1;A\nT2;B\nT3;C\n");
  EXPECT_EQ(h.run(), prsOk);
  EXPECT_EQ(h.imp->currligne, 2);
  ASSERT_FALSE(h.events.posts.isEmpty());
  EXPECT_EQ(h.events.posts.last(), "diff|2|code=str:T3,titre=str:C");
}

TEST(Run, TextReadDateThatIsNoDateShowsTheBoxAndEndsTheRun) {
  RunHost h;
  h.field("code", iftString);
  h.field("jour", iftDate);
  h.loadCsvFilter(
      "<zone name=\"diff\" level=\"diffusions\" col=\"1\" ghregex=\"^Code$\">"
      "<field name=\"code\" col=\"1\"/>"
      "<field name=\"jour\" col=\"2\" readasstring=\"1\"/>"
      "<newrec><condition type=\"always\"/></newrec></zone>");
  h.input("Code;Jour\nF1;2023-02-30\n");
  EXPECT_THROW(h.run(), EConvertError);
  ASSERT_EQ(h.events.messageBoxes.size(), 1);
  EXPECT_EQ(h.events.messageBoxes[0],
            "Exception Argument incorrect pour l'encodage de date, champ=jour, value=2023-02-30");
}

TEST(Run, OnFailMessageWithAnotherPlaceholderEndsTheRun) {
  RunHost h;
  h.field("code", iftString);
  h.loadCsvFilter(
      "<zone name=\"diff\" level=\"diffusions\" col=\"1\" ghregex=\"^Code$\">"
      "<field name=\"code\" col=\"1\" checktype=\"regex\" checkregex=\"^F\" onfail=\"null\" "
      "onfailmessage=\"code %d\"/>"
      "<newrec><condition type=\"always\"/></newrec></zone>");
  h.input("Code\nX1\n");
  EXPECT_THROW(h.run(), EConvertError);
}

TEST(Run, PlacedNullTypedFieldIsRefused) {
  RunHost h;
  h.field("code", iftString);
  h.field("rien", iftNull);
  h.loadCsvFilter(
      "<zone name=\"diff\" level=\"diffusions\" col=\"1\">"
      "<field name=\"code\" col=\"1\"/><field name=\"rien\" col=\"2\"/>"
      "<newrec><condition type=\"always\"/></newrec></zone>");
  h.input("F1;x\n");
  try {
    h.run();
    FAIL() << "no exception";
  } catch (const EImporterException& e) {
    EXPECT_EQ(e.message(), "ValueForZoneField: Type de champ Null non géré diff.rien");
  }
}

TEST(Run, IgnoredRecordGivesItsSerialBack) {
  RunHost h;
  h.field("code", iftString);
  h.field("duree", iftInteger);
  h.loadCsvFilter(
      "<zone name=\"diff\" level=\"diffusions\" col=\"1\" ghregex=\"^Code$\">"
      "<field name=\"code\" col=\"1\"/>"
      "<field name=\"duree\" col=\"2\" checktype=\"regex\" checkregex=\"^\\d+$\" "
      "onfail=\"ignorerec\"/>"
      "<newrec><condition type=\"regex\" field=\"code\" regex=\".\"/></newrec></zone>");
  // F2's duration fails on its second line, once the record is open.
  h.input("Code;Durée\nF1;30\nF2;20\n;x\nF3;10\n");
  EXPECT_EQ(h.run(), prsOk);
  EXPECT_EQ(h.events.posts,
            (QStringList{"diff|2|code=str:F1,duree=int:30", "diff|4|code=str:F3,duree=int:10"}));
  EXPECT_EQ(h.level->Serial, 2);
  EXPECT_EQ(h.level->LastSerialPosted, 2);
  EXPECT_TRUE(h.events.debugLogs.contains(
      "Ligne 4: CheckFail/IgnoreRec sur le champ duree : Valeur=\"x\" Regex=^\\d+$"));
}

TEST(Run, EveryNthLineWithoutAUsableModuloNeverFires) {
  RunHost h;
  declareCodeTitre(h);
  h.loadCsvFilter(
      "<zone name=\"diff\" level=\"diffusions\" col=\"1\">"
      "<field name=\"code\" col=\"1\"/><field name=\"titre\" col=\"2\"/>"
      "<newrec><condition type=\"everynthline\" nthline=\"2\"/></newrec></zone>");
  // The loader refuses such a condition; a script or a later loader must not make it divide by 0.
  h.imp->model().Zones().Items(0)->fNewrecConditions.Items(0)->NthLineModulo = 0;
  h.input("F1;A\nF2;B\n");
  EXPECT_EQ(h.run(), prsOk);
  // One record for the whole pass, posted at its end with the last values.
  EXPECT_EQ(h.events.posts, QStringList{"diff|1|code=str:F2,titre=str:B"});
}

TEST(Run, TableZoneFillsItsTableAndReachesNoHost) {
  RunHost h;
  declareCodeTitre(h);
  // The data zone holds the run in its header phase until the header row has passed.
  h.loadCsvFilter(QString::fromLatin1(kCodeTitreZone) +
                  "<zone name=\"tarifs\" level=\"none\" type=\"table\" col=\"1\">"
                  "<field name=\"cle\" type=\"str\" col=\"1\"/>"
                  "<field name=\"prix\" type=\"int\" col=\"2\"/>"
                  "<newrec><condition type=\"always\"/></newrec></zone>");
  h.input("Code;Prix\nA;10\nB;\nC;30\n");
  EXPECT_EQ(h.run(), prsOk);
  EXPECT_EQ(h.events.posts.size(), 3);  // the data zone's records only
  TImpZone* z = h.imp->model().Zones().Items(1);
  ASSERT_NE(z->fImpTable, nullptr);
  const ImpMemTable& t = *z->fImpTable->vt;
  ASSERT_EQ(t.Rows.size(), 3u);
  const int code = t.FindColumn("tarifs.cle");
  const int prix = t.FindColumn("tarifs.prix");
  ASSERT_GE(code, 0);
  ASSERT_GE(prix, 0);
  EXPECT_EQ(t.Rows[0][code].debugString(), "str:A");
  EXPECT_EQ(t.Rows[1][code].debugString(), "str:B");
  EXPECT_TRUE(t.Rows[1][prix].isNull());  // an empty cell sets no column
  EXPECT_EQ(ValueToText(t.Rows[2][prix]), "30");
}

TEST(Run, ChildZoneRecordsPostBeforeTheirParentAndAreClearedWithIt) {
  RunHost h;
  h.field("code", iftString);
  TImpLevel* details = h.imp->AddLevel(h.level, "details");
  h.cells.push_back(std::make_unique<ImpValue>());
  h.imp->AddFieldDef(details, "titre", iftString, h.cells.back().get(), 0);
  h.loadCsvFilter(
      "<zone name=\"film\" level=\"diffusions\" col=\"1\">"
      "<field name=\"code\" col=\"1\"/>"
      "<newrec><condition type=\"regex\" field=\"code\" regex=\".\"/></newrec></zone>"
      "<zone name=\"detail\" level=\"details\" col=\"2\" parent=\"film\">"
      "<field name=\"titre\" col=\"2\"/>"
      "<newrec><condition type=\"never\"/></newrec></zone>");
  h.input("F1;A\n;B\nF2;\n");
  EXPECT_EQ(h.run(), prsOk);
  // F2's line opens no detail record: the one of F1 is posted with F1, then cleared.
  EXPECT_EQ(h.events.posts,
            (QStringList{"detail|2|titre=str:B", "film|2|code=str:F1", "film|2|code=str:F2"}));
  EXPECT_TRUE(h.imp->model().Zones().Items(1)->fFields->Items(0)->OldValue.isNull());
}

// A host that drops debug lines gets the same user lines and records, and no debug line.
TEST(Run, WithoutDebugLinesTheUserLinesAndRecordsStayTheSame) {
  auto runOnce = [](bool debugLines) {
    auto h = std::make_unique<RunHost>();
    h->field("code", iftString);
    h->field("duree", iftInteger);
    h->field("titre", iftString);
    h->loadCsvFilter(
        "<zone name=\"diff\" level=\"diffusions\" col=\"1\" ghregex=\"^Code$\">"
        "<field name=\"code\" col=\"1\"/>"
        "<field name=\"duree\" col=\"2\" checktype=\"regex\" checkregex=\"^\\d+$\" "
        "onfail=\"ignorerec\" onfailmessage=\"durée %s\"/>"
        "<field name=\"titre\" col=\"3\"/>"
        "<newrec><condition type=\"regex\" field=\"code\" regex=\".\"/></newrec></zone>");
    // Text cells quoted, padded, holding the delimiter, blank or empty.
    h->input(
        "Code;Durée;Titre\nF1;30;\" Lessive \"\nF2;20;  \n;x;\"a;b\"\n"
        "F3;10;\"\"\nF4;5;\"Savon; doux\"\nF5;5; \tBleue\t\n");
    h->imp->LogDebugLines = debugLines;
    EXPECT_EQ(h->run(), prsOk);
    return h;
  };
  const auto with = runOnce(true);
  const auto without = runOnce(false);
  EXPECT_FALSE(with->events.debugLogs.isEmpty());
  EXPECT_TRUE(without->events.debugLogs.isEmpty());
  EXPECT_EQ(without->events.logs, with->events.logs);
  EXPECT_TRUE(without->events.logs.contains("Ligne 4: Échec sur le champ duree : durée x"));
  EXPECT_EQ(without->events.posts, with->events.posts);
  const QString posts = without->events.posts.join(QLatin1Char('\n'));
  EXPECT_EQ(posts,
            "diff|2|code=str:F1,duree=int:30,titre=str:Lessive\n"
            "diff|5|code=str:F3,duree=int:10,titre=null\n"
            "diff|6|code=str:F4,duree=int:5,titre=str:Savon; doux\n"
            "diff|6|code=str:F5,duree=int:5,titre=str:Bleue");
}

// A pattern that a script function cannot compile, or whose test needs too much work, is an
// error of that script like any other: the script stops with its one line (the message, " at ",
// the procedure and the position) and the import goes on, also where the engine would end the
// run on an error of a helper (a change condition) and where no zone is current (a BOF script).
// The test and the replacement are matched apart (PCRE2 itself, Qt), so each has its case.
TEST(Run, APatternAScriptFunctionCannotUseIsAnErrorOfThatScript) {
  // A code helper of a change condition that tests, and a BOF script that logs, a call.
  const QString changeCondition = QStringLiteral(
      "<field name=\"titre\" col=\"2\"><helper type=\"code\" when=\"afterread\">begin if %1 then "
      "value := 'x'; end.</helper></field><newrec><condition type=\"change\" "
      "field=\"titre\"/></newrec>");
  const QString always = QStringLiteral(
      "<field name=\"titre\" col=\"2\"/><newrec><condition type=\"always\"/></newrec>");
  const QString bof = QStringLiteral("<on_bof>begin log(%1); end.</on_bof>");
  const QString runaway = QString(40, u'a') + u'b';  // too much backtracking for ^(a|aa)+$
  struct Case {
    const char* name;
    QString zoneInner;
    QString fileScripts;
    QString message;
  } cases[] = {
      {"invalid, code helper of a change condition",
       changeCondition.arg(QStringLiteral("TestRegex(value, '[', '')")),
       {},
       "Expression régulière incorrecte \"[\" (TestRegex) : missing terminating ] for character "
       "class, position 1"},
      {"invalid, BOF script", always, bof.arg(QStringLiteral("ReplaceRegex('a', '[', 'b', '')")),
       "Expression régulière incorrecte \"[\" (ReplaceRegex) : missing terminating ] for "
       "character class, position 1"},
      {"too much work, test in a code helper of a change condition",
       changeCondition.arg(QStringLiteral("TestRegex('%1', '^(a|aa)+$', '')").arg(runaway)),
       {},
       "Expression régulière trop coûteuse \"^(a|aa)+$\" (TestRegex) : elle demande trop de "
       "travail sur une valeur de 41 caractères (match limit exceeded) ; simplifiez-la"},
      {"too much work, replacement in a BOF script", always,
       bof.arg(QStringLiteral("ReplaceRegex('%1', '^(a|aa)+$', 'b', '')").arg(runaway)),
       "Expression régulière trop coûteuse \"^(a|aa)+$\" (ReplaceRegex) : elle demande trop de "
       "travail sur une valeur de 41 caractères ; simplifiez-la"},
  };
  const QRegularExpression position(QStringLiteral(" at \\d+\\.\\d+$"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunHost h;
    declareCodeTitre(h);
    h.loadCsvFilter(
        "<zone name=\"diff\" level=\"diffusions\" col=\"1\">"
        "<field name=\"code\" col=\"1\"/>" +
        c.zoneInner + "</zone>" + c.fileScripts);
    h.input("F1;Lessive\nF2;Yaourt\n");
    EXPECT_EQ(h.run(), prsOk);
    QStringList errors;
    for (const QString& line : h.events.logs)
      if (line.startsWith(c.message)) errors << line.mid(c.message.size());
    ASSERT_FALSE(errors.isEmpty()) << h.events.logs.join(u'\n').toStdString();
    for (const QString& rest : errors)
      EXPECT_TRUE(position.match(rest).hasMatch()) << rest.toStdString();
    EXPECT_EQ(h.events.posts.size(), 2);
    for (const QString& line : h.events.logs) EXPECT_FALSE(line.startsWith("Exception: zone"));
  }
}
