#include "imports/Unimport.h"

#include "db/CatalogueLock.h"
#include "db/SqlError.h"
#include "imports/UnimportBlocker.h"
#include "widgets/RecordWrite.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
struct UnimportStep {
  const char* line;  // what the information window shows
  // The deletes of the step, each with the parameter :idimport; the second one may be null.
  const char* statements[2];
};

// The steps in their order.
const UnimportStep kSteps[] = {
    {"Suppression des diffusions...", {"DELETE FROM diffusions WHERE idimport=:idimport"}},
    {"Suppression des codes films...", {"DELETE FROM codesfilms WHERE idimport=:idimport"}},
    {"Suppression des films...", {"DELETE FROM films WHERE idimport=:idimport"}},
    // A SACEM import creates each new broadcaster with the label its statement wrote; labels
    // carry no import number, so they go by their broadcaster. Every other label stays.
    {"Suppression des diffuseurs...",
     {"DELETE FROM libellesdiffuseurs WHERE iddiffuseur IN "
      "(SELECT iddiffuseur FROM diffuseurs WHERE idimport=:idimport)",
      "DELETE FROM diffuseurs WHERE idimport=:idimport"}},
    {"Suppression des annonceurs...", {"DELETE FROM annonceurs WHERE idimport=:idimport"}},
    {"Suppression des valeurs à la seconde...",
     {"DELETE FROM valeursseconde WHERE idimport=:idimport"}},
    {"Suppression de l'import...", {"DELETE FROM imports WHERE idimport=:idimport"}},
};
}  // namespace

namespace {
// Under the catalogue's lock: an import that another user undid since the list was read has
// nothing left to delete, and steps run over nothing would read as a success.
void requireImport(QSqlDatabase& db, int idImport) {
  QSqlQuery q(db);
  if (!q.prepare(QStringLiteral("SELECT 1 FROM imports WHERE idimport=:idimport")))
    throwSqlError(q.lastError());
  q.bindValue(QStringLiteral(":idimport"), idImport);
  if (!q.exec()) throwSqlError(q.lastError());
  if (!q.next())
    throw RecordGoneError(
        QStringLiteral("L'import %1 n'existe plus : un autre utilisateur l'a déjà désimporté. "
                       "Rien n'a été supprimé ; la liste des imports est relue.")
            .arg(idImport));
}
}  // namespace

QString unimportQuestion(int idImport) {
  return QStringLiteral("Voulez-vous vraiment désimporter les données de l'import %1 ?")
      .arg(idImport);
}

void unimport(QSqlDatabase db, int idImport, const std::function<void(const QString&)>& info,
              const std::function<void()>& waiting) {
  const CatalogueClaim claim(db);
  if (!db.transaction()) throwSqlError(db.lastError());
  try {
    // An import under way may still point at this import's films: it ends first.
    lockCatalogue(db, [&](bool starting) {
      if (starting && info) info(catalogueWaitText());
      if (waiting) waiting();
      return true;
    });
    requireImport(db, idImport);
    for (const UnimportStep& step : kSteps) {
      if (info) info(QString::fromUtf8(step.line));
      for (const char* statement : step.statements) {
        if (!statement) continue;
        QSqlQuery q(db);
        if (!q.prepare(QString::fromUtf8(statement))) throwSqlError(q.lastError());
        q.bindValue(QStringLiteral(":idimport"), idImport);
        if (!q.exec()) throwSqlError(q.lastError());
      }
    }
    commitOrThrow(
        db, QStringLiteral("La liste des imports, relue, montre si l'import %1 y figure encore : "
                           "désimportez-le de nouveau seulement s'il y est toujours.")
                .arg(idImport));
  } catch (const CommitUnknownError&) {
    db.rollback();
    throw;
  } catch (const SqlRefusedError& e) {
    db.rollback();
    throw MessageError(explainedSqlError(unimportBlocker(db, idImport, e.refusal()), e.message()));
  } catch (...) {
    db.rollback();
    throw;
  }
}
