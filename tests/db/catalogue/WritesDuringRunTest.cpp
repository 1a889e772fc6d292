// Every window of the program works on one connection: while an import, an un-import or a merge
// holds its transaction, a record saved in another window would go into that transaction, and be
// lost without a word if the run failed. Such a write is refused with a French message, changes
// nothing, and goes through once the run has ended.
#include "ImpException.h"
#include "ScreensFixture.h"
#include "catalogue/AnnonceurRecord.h"
#include "catalogue/Diffuseurs.h"
#include "catalogue/FilmRecord.h"
#include "catalogue/FilmSearch.h"
#include "db/CatalogueLock.h"
#include "widgets/EditTable.h"
#include "widgets/ScreenSupport.h"

#include <functional>
#include <optional>

namespace {

class WritesDuringRun : public ScreensDb {};

TEST_F(WritesDuringRun, AreRefusedWhileARunHoldsTheConnectionAndGoThroughAfter) {
  struct Case {
    const char* name;
    std::function<void()> write;  // raises MessageError when refused
    const char* check;            // what the write changes, read back
    const char* before;
    const char* after;
  };
  QSqlDatabase db = screenDb();
  const auto editTablePost = [db] {
    EditTable t(db, QStringLiteral("annonceurs"), QStringLiteral("ORDER BY idannonceur"));
    t.select();
    t.setData(t.index(0, t.fieldIndex(QStringLiteral("nom"))), QStringLiteral("Grille"));
    QString error;
    if (!t.post(&error)) throw MessageError(error);
  };
  const Case cases[] = {
      {"fiche film",
       [db] {
         FilmRecord r(db);
         FilmValues v = r.load(fCremes);
         FilmValues wanted = v;
         wanted.titresacem = QStringLiteral("Nouveau titre");
         r.save(v, wanted);
       },
       "SELECT titresacem FROM films WHERE idfilm=1", "Crèmes dessert", "Nouveau titre"},
      {"fiche annonceur",
       [db] {
         AnnonceurRecord r(db);
         AnnonceurValues v = r.load(annOther);
         AnnonceurValues wanted = v;
         wanted.nom = QStringLiteral("Autre nom");
         r.save(v, wanted);
       },
       "SELECT nom FROM annonceurs WHERE idannonceur=2", nullptr, "Autre nom"},
      {"fiche diffuseur",
       [db] {
         Diffuseurs d(db);
         DiffuseurValues v = d.load(difM6);
         d.saveName(v, QStringLiteral("M6 bis"));
       },
       "SELECT nom FROM diffuseurs WHERE iddiffuseur=2", "M6", "M6 bis"},
      {"nouveau diffuseur", [db] { Diffuseurs(db).create(QStringLiteral("Arte")); },
       "SELECT count(*) FROM diffuseurs WHERE nom='Arte'", "0", "1"},
      {"libellé",
       [db] {
         EditTable t(db, QStringLiteral("libellesdiffuseurs"),
                     QStringLiteral("ORDER BY idlibellediffuseur"));
         t.setParentRow(QStringLiteral("iddiffuseur"), int(difM6));
         t.select();
         t.appendRow();
         t.setData(t.index(t.rowCount() - 1, t.fieldIndex(QStringLiteral("libelle"))),
                   QStringLiteral("M6 Nord"));
         QString error;
         if (!t.post(&error)) throw MessageError(error);
       },
       "SELECT count(*) FROM libellesdiffuseurs WHERE libelle='M6 Nord'", "0", "1"},
      {"films documentés", [db] { FilmSearch(db).markDocumented({fSavon}); },
       "SELECT documented FROM films WHERE idfilm=2", "false", "true"},
      {"grille", editTablePost, "SELECT count(*) FROM annonceurs WHERE nom='Grille'", "0", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString before = c.before ? QString::fromUtf8(c.before) : scalar(c.check);
    {
      std::optional<CatalogueClaim> run;
      run.emplace(db);
      try {
        c.write();
        ADD_FAILURE() << "the write went through while a run held the connection";
      } catch (const MessageError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), writeDuringRunText());
      }
      EXPECT_EQ(scalar(c.check), before);
    }
    c.write();
    EXPECT_EQ(scalar(c.check), QString::fromUtf8(c.after));
  }
  EXPECT_TRUE(writeDuringRunText().contains(QStringLiteral("Attendez sa fin")));
}

}  // namespace
