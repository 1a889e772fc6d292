// The real engine behind the screens' interface, with no server: what a run hears for each line
// read, and where the bridge says a posted record was read.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "ImpModel.h"
#include "ObservedImportEngine.h"
#include "RecordingView.h"
#include "imports/EngineBridge.h"
#include "imports/ImportRun.h"

using namespace testsupport;

namespace {

// Records begin at each line with a code; a line without one goes on with the record above it.
const char* const kFilter =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><f><filter type=\"csv\" delim=\";\"/><zones>"
    "<zone name=\"z\" level=\"niveau\" col=\"1\" ghregex=\"^Code$\">"
    "<field name=\"code\" col=\"1\" ghregex=\"^Code$\"/><field name=\"nom\" col=\"2\"/>"
    "<newrec><condition type=\"regex\" field=\"code\" regex=\"\\S\"/></newrec></zone></zones>"
    "</f>";

// A folder holding the filter, made the working folder: the engine finds a filter there by its
// bare name, as the program does.
class FilterFolder {
 public:
  FilterFolder() : previous_(QDir::currentPath()) {
    write(QStringLiteral("essai.filter"), kFilter);
    QDir::setCurrent(dir_.path());
  }
  ~FilterFolder() { QDir::setCurrent(previous_); }
  QString write(const QString& name, const QByteArray& content) {
    QFile f(dir_.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return f.fileName();
  }

 private:
  QTemporaryDir dir_;
  QString previous_;
};

// A statement of `records` records of one line each under its header.
QByteArray statement(int records) {
  QByteArray text = "Code;Nom\n";
  for (int i = 0; i < records; ++i) text += "C" + QByteArray::number(i) + ";nom\n";
  return text;
}

// The frame of the runs with nothing to write: the talk of a run with the engine, alone.
class TalkRun : public ImportRun {
 public:
  explicit TalkRun(ImportRunView& view)
      : ImportRun(QSqlDatabase(), view, QStringLiteral("niveau"), QStringLiteral("essai.filter")) {}
  std::vector<ImportFieldSpec> fieldSpecs() override {
    return {{QStringLiteral("code"), iftString, &code, 0, {}},
            {QStringLiteral("nom"), iftString, &nom, 0, {}}};
  }
  void beginTransaction(const QString&) override {}
  void postRecord() override { ++posted; }
  void commit() override {}
  void rollback() override {}

  ImpValue code, nom;
  int posted = 0;
};

// What one run over a statement of `records` records said, between the engine, the run and the
// window.
struct Heard {
  EngineTalk talk;
  int pumps = 0;
  int posted = 0;
};

Heard runOver(FilterFolder& folder, int records) {
  const QString file = folder.write(QStringLiteral("releve.csv"), statement(records));
  RecordingView view;
  TalkRun run(view);
  Heard heard;
  EXPECT_TRUE(run.run(file, observedFactory(&heard.talk)));
  EXPECT_EQ(run.lastResult(), prsOk);
  heard.pumps = view.pumps;
  heard.posted = run.posted;
  return heard;
}

// Posts the records and asks the bridge where each was read.
class PlaceAsker : public ImportCallbacks {
 public:
  explicit PlaceAsker(ImportEngine& engine) : engine_(engine) {}
  void ImporterLog(const QString&, bool) override {}
  void ImporterProgress(impProgressEventType) override {}
  void ImporterPost(const TImpZone* zone) override {
    const RecordPlace place = engine_.placeOf(zone, QStringLiteral("nom"));
    lines.push_back(place.line);
    texts.push_back(place.text);
    readingLines.push_back(engine_.currligne() + 1);
  }
  std::vector<int> lines, readingLines;
  QStringList texts;

 private:
  ImportEngine& engine_;
};

}  // namespace

TEST(EngineBridge, ALineReadIsOneCallbackToTheRunAndOnePumpOfTheWindowAndNothingElse) {
  FilterFolder folder;
  const Heard few = runOver(folder, 10);
  const Heard many = runOver(folder, 110);
  EXPECT_EQ(few.posted, 10);
  EXPECT_EQ(many.posted, 110);
  // A hundred lines more are a hundred progress events more, each of them a line read...
  EXPECT_EQ(many.talk.lines - few.talk.lines, 100);
  EXPECT_EQ(many.talk.progress - few.talk.progress, 100);
  // ...on which the window serves its events once and the run asks the engine nothing: the
  // window reads the line itself when its counter repaints.
  EXPECT_EQ(many.pumps - few.pumps, 100);
  EXPECT_EQ(many.talk.questions, few.talk.questions);
  EXPECT_EQ(many.talk.posts - few.talk.posts, 100);
}

TEST(EngineBridge, APostedRecordWasReadOnTheLineItOpenedOn) {
  FilterFolder folder;
  // A's record goes on over its second line; B is the sheet's last.
  const QString file =
      folder.write(QStringLiteral("releve.csv"), "Code;Nom\nA;premier\n;suite\nB;dernier\n");
  std::unique_ptr<ImportEngine> engine = makeEngineBridge();
  ImpValue code, nom;
  engine->defineFields(QStringLiteral("niveau"),
                       {{QStringLiteral("code"), iftString, &code, 0, {}},
                        {QStringLiteral("nom"), iftString, &nom, 0, {}}},
                       {});
  engine->loadFilter(QStringLiteral("essai.filter"));
  engine->addFileName(file);
  PlaceAsker asker(*engine);
  EXPECT_EQ(engine->doImport(asker), prsOk);
  // A is posted as the engine reads B's line, and B at the end of the file on its own line.
  EXPECT_EQ(asker.readingLines, (std::vector<int>{4, 4}));
  EXPECT_EQ(asker.lines, (std::vector<int>{2, 4}));
  EXPECT_EQ(asker.texts, (QStringList{QStringLiteral("premier"), QStringLiteral("dernier")}));

  // The line is the one the zone says its record opened on, whatever line the engine is on.
  TImpZone zone;
  zone.RecordLine = 41;
  EXPECT_EQ(engine->placeOf(&zone, QString()).line, 42);
}
