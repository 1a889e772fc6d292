// The SACEM import window's clock counts the run, not the time its boxes stay open: while the
// user reads a box, the clock stands still.
#include "ImportWindowsFixture.h"
#include "ScriptedImportEngine.h"
#include "imports/ImportDiffusionsSACEM.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

class ImportTimer : public ImportWindows {};

TEST_F(ImportTimer, TheClockStandsStillWhileAResultOrAnErrorBoxIsOpen) {
  struct Case {
    const char* name;
    impProcessResultStatus result;
    bool failsMidRun;
  } cases[] = {{"la boîte du résultat", prsFileLoadError, false},
               {"la boîte d'une erreur", prsOk, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ScriptedImportEngine::Script s;
    s.result = c.result;
    if (c.failsMidRun) {
      s.records.resize(1);
      s.afterPost = [](int) { throw std::runtime_error("panne"); };
    }
    auto* form = ShowUniqueForm<TFImportDiffusionsSacem>();
    form->EFileName->setText(writeText(QStringLiteral("releve.csv"), "x\n"));
    form->EngineFactory = testsupport::scriptedFactory(s);
    struct Seen {
      int boxes = 0;
      bool counting = true;
      QString before, after;
    } seen;
    const MessageHook previous = setMessageHook([&](MessageKind, const QString&) {
      ++seen.boxes;
      seen.counting = form->Timer1->isActive();
      seen.before = form->LTime->text();
      // The user reads the box for a while: more than the clock's second.
      QTest::qWait(1300);
      seen.after = form->LTime->text();
      return true;
    });
    QTest::mouseClick(form->BImport, Qt::LeftButton);
    setMessageHook(previous);
    EXPECT_GE(seen.boxes, 1);
    EXPECT_FALSE(seen.counting);
    EXPECT_EQ(seen.after, seen.before);
    area.closeAllSubWindows();
    flush();
  }
}

}  // namespace
