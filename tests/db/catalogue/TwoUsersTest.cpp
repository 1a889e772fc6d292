// Two users of one base: the program's connection (user A, through the screens' own classes) and
// a second session (user B) that changes, deletes or holds the row between A's read and A's
// save. Each case ends with both changes kept, or A told in French and nothing of A's written.
#include "ImpException.h"
#include "ScreensFixture.h"
#include "catalogue/AnnonceurRecord.h"
#include "catalogue/Diffuseurs.h"
#include "catalogue/FilmRecord.h"
#include "imports/Unimport.h"
#include "widgets/EditTable.h"
#include "widgets/RecordWrite.h"
#include "widgets/ScreenSupport.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>
#include <memory>

namespace {

// User A's record window without its window: what it read and its one change (on the seed's film
// 1, advertiser 2, broadcaster 3 and per-second row 1).
class Record {
 public:
  virtual ~Record() = default;
  virtual void read() = 0;
  // Saves A's change (the same each time) over what was read.
  virtual void save(const RecordWait& waiting) = 0;
};

class FilmTitle : public Record {
 public:
  void read() override { read_ = record_.load(1); }
  void save(const RecordWait& waiting) override {
    FilmValues wanted = read_;
    wanted.titresacem = QStringLiteral("Titre de A");
    record_.save(read_, wanted, waiting);
  }
  const FilmValues& values() const { return read_; }

 private:
  FilmRecord record_{screenDb()};
  FilmValues read_;
};

class AnnonceurName : public Record {
 public:
  void read() override { read_ = record_.load(2); }
  void save(const RecordWait& waiting) override {
    AnnonceurValues wanted = read_;
    wanted.nom = QStringLiteral("Nom de A");
    record_.save(read_, wanted, waiting);
  }

 private:
  AnnonceurRecord record_{screenDb()};
  AnnonceurValues read_;
};

class DiffuseurName : public Record {
 public:
  void read() override { read_ = data_.load(3); }
  void save(const RecordWait& waiting) override {
    data_.saveName(read_, QStringLiteral("Nom de A"), waiting);
  }

 private:
  Diffuseurs data_{screenDb()};
  DiffuseurValues read_;
};

// A row of "Configuration": A changes its DEP; the grid posts it.
class ValeurSecondeRow : public Record {
 public:
  void read() override {
    grid_ = std::make_unique<EditTable>(screenDb(), QStringLiteral("valeursseconde"),
                                        QStringLiteral("ORDER BY periode,iddiffuseur"));
    grid_->setNoun({QStringLiteral("cette valeur à la seconde"), true, true});
    grid_->setCaption(QStringLiteral("dep"), QStringLiteral("DEP"));
    grid_->setCaption(QStringLiteral("drm"), QStringLiteral("DRM"));
    ASSERT_TRUE(grid_->select());
    // The first edit reads the row again: B's changes come after it.
    ASSERT_TRUE(grid_->setData(cell("dep"), 7.5));
  }
  void save(const RecordWait& waiting) override {
    grid_->setWaiting(waiting);
    QString error;
    if (!grid_->post(&error)) throw MessageError(error);
  }
  QModelIndex cell(const char* field) const {
    return grid_->index(grid_->rowOfKey(1), grid_->fieldIndex(QString::fromLatin1(field)));
  }
  EditTable& grid() { return *grid_; }

 private:
  std::unique_ptr<EditTable> grid_;
};

struct Kind {
  const char* name;
  std::function<std::unique_ptr<Record>()> make;
  const char* mine;         // A's field as the base holds it once A's save went through
  const char* otherChange;  // B changes another field of the row (none for a one-field record)
  const char* other;        // that field, read back
  const char* otherNamed;   // how A's refusal names B's change
  const char* sameChange;   // B changes A's field
  const char* remove;       // B deletes the row
  const char* gone;         // A's refusal then
  const char* lock;         // B holds the row
  const char* busy;         // A's refusal then
  const char* wait;         // the status while A waits
};

const Kind kKinds[] = {
    {"fiche film", [] { return std::make_unique<FilmTitle>(); },
     "SELECT titresacem FROM films WHERE idfilm=1",
     "UPDATE films SET documented=TRUE WHERE idfilm=1",
     "SELECT documented FROM films WHERE idfilm=1", "« Documenté » est maintenant coché",
     "UPDATE films SET titresacem='Titre de B' WHERE idfilm=1",
     "DELETE FROM diffusions WHERE idfilm=1; DELETE FROM codesfilms WHERE idfilm=1; "
     "DELETE FROM films WHERE idfilm=1",
     "Ce film n'existe plus : un autre utilisateur l'a supprimé. Rien n'a été enregistré : fermez "
     "la fiche avec « Annuler ».",
     "SELECT 1 FROM films WHERE idfilm=1 FOR UPDATE",
     "Rien n'a été enregistré, car un autre utilisateur modifie ce film en ce moment : réessayez "
     "dans un instant. Vos modifications restent dans la fiche.",
     "Un autre utilisateur modifie ce film en ce moment : attente de la fin de sa modification (3 "
     "secondes au plus)…"},
    {"fiche annonceur", [] { return std::make_unique<AnnonceurName>(); },
     "SELECT nom FROM annonceurs WHERE idannonceur=2",
     "UPDATE annonceurs SET observe=TRUE WHERE idannonceur=2",
     "SELECT observe FROM annonceurs WHERE idannonceur=2", "« Observer » est maintenant coché",
     "UPDATE annonceurs SET nom='Nom de B' WHERE idannonceur=2",
     "DELETE FROM diffusions WHERE idfilm=2; DELETE FROM codesfilms WHERE idfilm=2; "
     "DELETE FROM films WHERE idfilm=2; DELETE FROM annonceurs WHERE idannonceur=2",
     "Cet annonceur n'existe plus : un autre utilisateur l'a supprimé. Rien n'a été enregistré : "
     "fermez la fiche avec « Annuler ».",
     "SELECT 1 FROM annonceurs WHERE idannonceur=2 FOR UPDATE",
     "Rien n'a été enregistré, car un autre utilisateur modifie cet annonceur en ce moment : "
     "réessayez dans un instant. Vos modifications restent dans la fiche.",
     "Un autre utilisateur modifie cet annonceur en ce moment : attente de la fin de sa "
     "modification (3 secondes au plus)…"},
    {"fiche diffuseur", [] { return std::make_unique<DiffuseurName>(); },
     "SELECT nom FROM diffuseurs WHERE iddiffuseur=3", nullptr, nullptr, nullptr,
     "UPDATE diffuseurs SET nom='Nom de B' WHERE iddiffuseur=3",
     "DELETE FROM diffusions WHERE iddiffuseur=3; DELETE FROM libellesdiffuseurs WHERE "
     "iddiffuseur=3; DELETE FROM diffuseurs WHERE iddiffuseur=3",
     "Ce diffuseur n'existe plus : un autre utilisateur l'a supprimé. Rien n'a été enregistré : "
     "fermez la fiche avec « Annuler ».",
     "SELECT 1 FROM diffuseurs WHERE iddiffuseur=3 FOR UPDATE",
     "Rien n'a été enregistré, car un autre utilisateur modifie ce diffuseur en ce moment : "
     "réessayez dans un instant. Vos modifications restent dans la fiche.",
     "Un autre utilisateur modifie ce diffuseur en ce moment : attente de la fin de sa "
     "modification (3 secondes au plus)…"},
    {"ligne de Configuration", [] { return std::make_unique<ValeurSecondeRow>(); },
     "SELECT dep FROM valeursseconde WHERE idvaleurseconde=1",
     "UPDATE valeursseconde SET drm=0.75 WHERE idvaleurseconde=1",
     "SELECT drm FROM valeursseconde WHERE idvaleurseconde=1",
     "« DRM » est maintenant 0,75 (au lieu de 0,2)",
     "UPDATE valeursseconde SET dep=9 WHERE idvaleurseconde=1",
     "DELETE FROM valeursseconde WHERE idvaleurseconde=1",
     "Cette valeur à la seconde n'existe plus : un autre utilisateur l'a supprimée depuis sa "
     "lecture. Rien n'a été enregistré ; la ligne est retirée de la liste.",
     "SELECT 1 FROM valeursseconde WHERE idvaleurseconde=1 FOR UPDATE",
     "Rien n'a été enregistré, car un autre utilisateur modifie cette valeur à la seconde en ce "
     "moment : réessayez dans un instant. Vos modifications restent dans la ligne.",
     "Un autre utilisateur modifie cette valeur à la seconde en ce moment : attente de la fin de "
     "sa modification (3 secondes au plus)…"},
};

const QString kMine[] = {"Titre de A", "Nom de A", "Nom de A", "7.5"};

class TwoUsers : public ScreensDb {
 protected:
  // User B: a session of its own on the same base.
  QSqlDatabase b() { return db().db(); }
  void bExec(const QString& sql) {
    for (const QString& statement : sql.split(QStringLiteral("; "))) {
      QSqlQuery q(b());
      ASSERT_TRUE(q.exec(statement))
          << statement.toStdString() << ": " << q.lastError().text().toStdString();
    }
  }
  // A's save, and the words A reads when it is refused (empty when it went through).
  static QString saved(Record& record, const RecordWait& waiting = {}) {
    try {
      record.save(waiting);
      return {};
    } catch (const MessageError& e) {
      return e.message();
    }
  }
};

TEST_F(TwoUsers, AChangeOfAnotherFieldIsToldThenASecondSaveKeepsBoth) {
  for (size_t k = 0; k < std::size(kKinds); ++k) {
    const Kind& kind = kKinds[k];
    if (!kind.otherChange) continue;
    SCOPED_TRACE(kind.name);
    SetUp();
    std::unique_ptr<Record> a = kind.make();
    a->read();
    const QString before = scalar(kind.other);
    bExec(kind.otherChange);
    const QString after = scalar(kind.other);
    const QString refusal = saved(*a);
    // Nothing of A's was written; B's change stands and is named.
    EXPECT_TRUE(refusal.contains(kind.otherNamed)) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("par un autre utilisateur")) << refusal.toStdString();
    EXPECT_NE(scalar(kind.mine), kMine[k]);
    EXPECT_EQ(scalar(kind.other), after);
    EXPECT_NE(before, after);
    // A, told, saves again: A's field is written, B's stays.
    EXPECT_EQ(saved(*a), QString());
    EXPECT_EQ(scalar(kind.mine), kMine[k]);
    EXPECT_EQ(scalar(kind.other), after);
  }
}

TEST_F(TwoUsers, AChangeOfTheSameFieldIsToldAndOnlyASecondSaveWritesOverIt) {
  for (size_t k = 0; k < std::size(kKinds); ++k) {
    const Kind& kind = kKinds[k];
    SCOPED_TRACE(kind.name);
    SetUp();
    std::unique_ptr<Record> a = kind.make();
    a->read();
    bExec(kind.sameChange);
    const QString theirs = scalar(kind.mine);
    const QString refusal = saved(*a);
    EXPECT_TRUE(refusal.contains(" a été modifié")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("par un autre utilisateur")) << refusal.toStdString();
    EXPECT_EQ(scalar(kind.mine), theirs);
    EXPECT_EQ(saved(*a), QString());
    EXPECT_EQ(scalar(kind.mine), kMine[k]);
  }
}

TEST_F(TwoUsers, ARowDeletedMeanwhileIsToldAndNothingIsWritten) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    SetUp();
    std::unique_ptr<Record> a = kind.make();
    a->read();
    bExec(kind.remove);
    EXPECT_EQ(saved(*a), QString::fromUtf8(kind.gone));
    // No row came back to life with A's change.
    EXPECT_EQ(column(kind.mine), QStringList());
  }
}

TEST_F(TwoUsers, ASaveBehindAnotherUsersLockSaysSoAndIsRefusedPastTheBoundedWait) {
  for (size_t k = 0; k < std::size(kKinds); ++k) {
    const Kind& kind = kKinds[k];
    SCOPED_TRACE(kind.name);
    SetUp();
    std::unique_ptr<Record> a = kind.make();
    a->read();
    const QString before = scalar(kind.mine);
    ASSERT_TRUE(b().transaction());
    bExec(kind.lock);
    QStringList said;
    const QString refusal = saved(*a, [&said](const QString& status) { said << status; });
    EXPECT_EQ(said, QStringList{QString::fromUtf8(kind.wait)});
    EXPECT_EQ(refusal, QString::fromUtf8(kind.busy));
    b().rollback();
    EXPECT_EQ(scalar(kind.mine), before);
    // Once B is done, the same save goes through, without a wait.
    said.clear();
    EXPECT_EQ(saved(*a, [&said](const QString& status) { said << status; }), QString());
    EXPECT_TRUE(said.isEmpty());
    EXPECT_EQ(scalar(kind.mine), kMine[k]);
  }
}

TEST_F(TwoUsers, ALockReleasedDuringTheWaitLetsTheSaveOnAndAChangeMadeUnderItIsTold) {
  for (size_t k = 0; k < std::size(kKinds); ++k) {
    const Kind& kind = kKinds[k];
    SCOPED_TRACE(kind.name);
    for (bool changes : {false, true}) {
      SCOPED_TRACE(changes ? "B changes the row" : "B changes nothing");
      SetUp();
      std::unique_ptr<Record> a = kind.make();
      a->read();
      ASSERT_TRUE(b().transaction());
      bExec(kind.lock);
      if (changes) bExec(kind.sameChange);
      // B ends its transaction while A's window says it waits.
      const QString refusal = saved(*a, [this](const QString&) { b().commit(); });
      if (changes) {
        EXPECT_TRUE(refusal.contains("par un autre utilisateur")) << refusal.toStdString();
        EXPECT_NE(scalar(kind.mine), kMine[k]);
      } else {
        EXPECT_EQ(refusal, QString());
        EXPECT_EQ(scalar(kind.mine), kMine[k]);
      }
    }
  }
}

TEST_F(TwoUsers, ARefusedGridRowShowsTheBaseAndKeepsTheUsersChange) {
  ValeurSecondeRow a;
  a.read();
  bExec("UPDATE valeursseconde SET drm=0.75 WHERE idvaleurseconde=1");
  EXPECT_FALSE(saved(a).isEmpty());
  // The grid shows B's DRM and still A's DEP, waiting to be posted again.
  EXPECT_EQ(a.grid().data(a.cell("drm")).toDouble(), 0.75);
  EXPECT_EQ(a.grid().data(a.cell("dep")).toDouble(), 7.5);
  EXPECT_TRUE(a.grid().editing());
  // Cancelled, the row is the base's.
  a.grid().cancel();
  EXPECT_EQ(a.grid().data(a.cell("dep")).toDouble(), 0.1);
  EXPECT_FALSE(a.grid().editing());
}

TEST_F(TwoUsers, AGridRowIsReadAgainJustBeforeItIsEdited) {
  EditTable grid(screenDb(), "valeursseconde", "ORDER BY periode,iddiffuseur");
  ASSERT_TRUE(grid.select());
  const auto cell = [&grid](const char* field) {
    return grid.index(grid.rowOfKey(1), grid.fieldIndex(field));
  };
  QStringList told;
  QObject::connect(&grid, &EditTable::told, [&told](const QString& t) { told << t; });
  // B's change before A begins: A's edit starts from it, and nothing is refused.
  bExec("UPDATE valeursseconde SET drm=0.75 WHERE idvaleurseconde=1");
  ASSERT_TRUE(grid.setData(cell("dep"), 7.5));
  EXPECT_EQ(grid.data(cell("drm")).toDouble(), 0.75);
  QString error;
  ASSERT_TRUE(grid.post(&error)) << error.toStdString();
  EXPECT_EQ(scalar("SELECT dep || '/' || drm FROM valeursseconde WHERE idvaleurseconde=1"),
            "7.5/0.75");
  // A row B deleted cannot be edited: A is told and the row leaves the grid.
  bExec("DELETE FROM valeursseconde WHERE idvaleurseconde=2");
  const int rows = grid.rowCount();
  EXPECT_FALSE(grid.setData(grid.index(grid.rowOfKey(2), grid.fieldIndex("dep")), 1.0));
  QCoreApplication::processEvents();
  EXPECT_EQ(grid.rowCount(), rows - 1);
  EXPECT_EQ(grid.rowOfKey(2), -1);
  EXPECT_EQ(told, QStringList{"Cette ligne n'existe plus : un autre utilisateur l'a supprimée "
                              "depuis sa lecture. Rien n'a été enregistré ; la ligne est retirée "
                              "de la liste."});
  EXPECT_FALSE(grid.editing());
}

TEST_F(TwoUsers, AGridDeleteOfARowGoneOrChangedIsTold) {
  EditTable grid(screenDb(), "valeursseconde", "ORDER BY periode,iddiffuseur");
  grid.setCaption("drm", "DRM");
  ASSERT_TRUE(grid.select());
  QString error;
  bExec("DELETE FROM valeursseconde WHERE idvaleurseconde=2");
  grid.removeRow(grid.rowOfKey(2));
  EXPECT_FALSE(grid.post(&error));
  EXPECT_EQ(error,
            "Cette ligne n'existe plus : un autre utilisateur l'a déjà supprimée. La ligne "
            "est retirée de la liste.");
  EXPECT_EQ(grid.rowOfKey(2), -1);
  bExec("UPDATE valeursseconde SET drm=0.75 WHERE idvaleurseconde=1");
  grid.removeRow(grid.rowOfKey(1));
  EXPECT_FALSE(grid.post(&error));
  EXPECT_TRUE(error.contains("« DRM » est maintenant 0,75 (au lieu de 0,2)"))
      << error.toStdString();
  EXPECT_TRUE(error.contains("Rien n'a été supprimé")) << error.toStdString();
  EXPECT_EQ(scalar("SELECT count(*) FROM valeursseconde WHERE idvaleurseconde=1"), "1");
  // Deleted again, now that the grid shows what the base holds, it goes.
  grid.removeRow(grid.rowOfKey(1));
  EXPECT_TRUE(grid.post(&error)) << error.toStdString();
  EXPECT_EQ(scalar("SELECT count(*) FROM valeursseconde WHERE idvaleurseconde=1"), "0");
}

TEST_F(TwoUsers, AMergeOfABroadcasterAnotherUserMergedAwayDoesNothing) {
  exec("INSERT INTO diffuseurs (iddiffuseur, nom) VALUES (10, 'A'), (11, 'B'), (12, 'C')");
  exec("INSERT INTO libellesdiffuseurs (iddiffuseur, libelle) VALUES (10, 'A1'), (12, 'C1')");
  // B merges A into B; A, whose list still shows A, merges A and C into C.
  Diffuseurs(b()).merge(11, {10, 11});
  const QString labels =
      column("SELECT iddiffuseur || ':' || libelle FROM libellesdiffuseurs ORDER BY 1").join(' ');
  try {
    Diffuseurs(screenDb()).merge(12, {10, 12});
    ADD_FAILURE() << "the merge went on";
  } catch (const RecordGoneError& e) {
    EXPECT_EQ(e.message(),
              "Le diffuseur n° 10 n'existe plus : un autre utilisateur l'a déjà fusionné ou "
              "supprimé. La fusion n'a rien changé ; la liste des diffuseurs est relue : "
              "sélectionnez de nouveau ceux à fusionner.");
  }
  EXPECT_EQ(
      column("SELECT iddiffuseur || ':' || libelle FROM libellesdiffuseurs ORDER BY 1").join(' '),
      labels);
  EXPECT_EQ(scalar("SELECT string_agg(iddiffuseur::text, ',' ORDER BY 1) FROM diffuseurs WHERE "
                   "iddiffuseur >= 10"),
            "11,12");
}

TEST_F(TwoUsers, AnUnimportOfAnImportAnotherUserUndidSaysItIsGone) {
  exec("INSERT INTO imports (idimport, nom) VALUES (4, 'Import 4')");
  exec("INSERT INTO valeursseconde (iddiffuseur, periode, idimport) VALUES (3, 640, 4)");
  unimport(b(), 4, {});
  exec("INSERT INTO valeursseconde (iddiffuseur, periode, idimport) VALUES (3, 641, NULL)");
  QStringList steps;
  try {
    unimport(screenDb(), 4, [&steps](const QString& line) { steps << line; });
    ADD_FAILURE() << "the un-import ran";
  } catch (const RecordGoneError& e) {
    EXPECT_TRUE(e.message().startsWith("L'import 4 n'existe plus")) << e.message().toStdString();
  }
  EXPECT_TRUE(steps.isEmpty()) << steps.join('\n').toStdString();
  EXPECT_EQ(scalar("SELECT count(*) FROM valeursseconde WHERE iddiffuseur=3"), "1");
}

}  // namespace
