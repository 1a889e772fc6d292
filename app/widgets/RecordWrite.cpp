#include "widgets/RecordWrite.h"

#include "common/FrenchText.h"
#include "db/CatalogueLock.h"
#include "db/SqlError.h"
#include "widgets/NumberEntry.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>

#include <memory>

namespace {

// The server's "lock_not_available": a NOWAIT that found the row held, or a lock_timeout spent.
constexpr char kLockNotAvailable[] = "55P03";

bool isLockRefusal(const SqlRefusedError& e) {
  return e.refusal().sqlState == QLatin1String(kLockNotAvailable);
}

void execOrThrow(QSqlQuery& q) {
  if (!q.exec()) throwSqlError(q.lastError());
}

bool blank(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return true;
  return v.typeId() == QMetaType::QString && v.toString().isEmpty();
}

bool numeric(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

QString capitalised(QString text) {
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

}  // namespace

bool sameRecordValue(const QVariant& a, const QVariant& b) {
  const bool blankA = blank(a);
  const bool blankB = blank(b);
  if (blankA || blankB) return blankA == blankB;
  // An id typed as an int and the same id read back as a bigint are one value.
  if (numeric(a) && numeric(b)) return a.toDouble() == b.toDouble();
  return a == b;
}

RecordField windowField(const QSqlRecord& row, const QString& name, const QString& caption,
                        const QVariant& shown, const QVariant& wanted) {
  const QVariant read = row.value(name);
  return {name, caption, read, sameRecordValue(shown, wanted) ? read : wanted};
}

QString recordValueText(const QVariant& value) {
  if (blank(value)) return QStringLiteral("vide");
  switch (value.typeId()) {
    case QMetaType::Bool:
      return value.toBool() ? QStringLiteral("coché") : QStringLiteral("décoché");
    case QMetaType::Double:
    case QMetaType::Float:
      return decimalEntryText(value.toDouble());
    case QMetaType::QDateTime:
      return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    default:
      break;
  }
  if (numeric(value)) return value.toString();
  return QStringLiteral("« %1 »").arg(value.toString());
}

RecordWriter::RecordWriter(QSqlDatabase db, QString table, QString keyField, RecordNoun noun)
    : db_(std::move(db)),
      table_(std::move(table)),
      keyField_(std::move(keyField)),
      noun_(std::move(noun)) {}

QString RecordWriter::quoted(const QString& identifier) const {
  return db_.driver()->escapeIdentifier(identifier, QSqlDriver::FieldName);
}

QString RecordWriter::fieldList(const std::vector<RecordField>& fields) const {
  QStringList names;
  for (const RecordField& f : fields) names << quoted(f.name);
  return names.join(QStringLiteral(", "));
}

QString RecordWriter::text(const QString& field, const QVariant& value) const {
  const QString custom = valueText_ ? valueText_(field, value) : QString();
  return custom.isEmpty() ? recordValueText(value) : custom;
}

QString RecordWriter::goneText(bool deleting) const {
  const QString e = noun_.feminine ? QStringLiteral("e") : QString();
  const QString subject = capitalised(noun_.demonstrative);
  if (deleting)
    return QStringLiteral(
               "%1 n'existe plus : un autre utilisateur l'a déjà supprimé%2. La ligne "
               "est retirée de la liste.")
        .arg(subject, e);
  if (noun_.inGrid)
    return QStringLiteral(
               "%1 n'existe plus : un autre utilisateur l'a supprimé%2 depuis sa "
               "lecture. Rien n'a été enregistré ; la ligne est retirée de la liste.")
        .arg(subject, e);
  return QStringLiteral(
             "%1 n'existe plus : un autre utilisateur l'a supprimé%2. Rien n'a été "
             "enregistré : fermez la fiche avec « Annuler ».")
      .arg(subject, e);
}

QString RecordWriter::busyText(bool deleting) const {
  if (deleting)
    return QStringLiteral(
               "Rien n'a été supprimé, car un autre utilisateur modifie %1 en ce "
               "moment : réessayez dans un instant.")
        .arg(noun_.demonstrative);
  return QStringLiteral(
             "Rien n'a été enregistré, car un autre utilisateur modifie %1 en ce "
             "moment : réessayez dans un instant. Vos modifications restent dans %2.")
      .arg(noun_.demonstrative,
           noun_.inGrid ? QStringLiteral("la ligne") : QStringLiteral("la fiche"));
}

QString RecordWriter::waitText() const {
  return QStringLiteral(
             "Un autre utilisateur modifie %1 en ce moment : attente de la fin de sa "
             "modification (%2 secondes au plus)…")
      .arg(noun_.demonstrative)
      .arg(kLockTimeoutSeconds);
}

QString RecordWriter::changedText(
    const std::vector<std::pair<const RecordField*, QVariant>>& changes, Op op) const {
  QStringList items;
  for (const auto& [field, now] : changes) {
    const QString caption = QStringLiteral("« %1 »").arg(field->caption);
    if (now.typeId() == QMetaType::Bool)
      items << QStringLiteral("%1 est maintenant %2").arg(caption, text(field->name, now));
    else
      items << QStringLiteral("%1 est maintenant %2 (au lieu de %3)")
                   .arg(caption, text(field->name, now), text(field->name, field->read));
  }
  const QString what =
      QStringLiteral("%1 a été modifié%2 par un autre utilisateur %3 : %4.")
          .arg(capitalised(noun_.demonstrative), noun_.feminine ? QStringLiteral("e") : QString(),
               noun_.inGrid ? QStringLiteral("depuis sa lecture")
                            : QStringLiteral("depuis son ouverture"),
               frenchList(items));
  if (op == Op::Delete)
    return what + QStringLiteral(
                      "\n\nRien n'a été supprimé. La ligne montre maintenant ses valeurs : "
                      "supprimez-la de nouveau si elle doit partir.");
  if (noun_.inGrid)
    return what + QStringLiteral(
                      "\n\nRien n'a été enregistré. La ligne montre maintenant ses valeurs et "
                      "garde vos modifications : validez-la de nouveau pour les écrire "
                      "par-dessus les siennes, ou annulez-les.");
  return what + QStringLiteral(
                    "\n\nRien n'a été enregistré. La fiche montre maintenant ses valeurs et "
                    "garde vos modifications : « Enregistrer » les écrit par-dessus les siennes, "
                    "« Annuler » les abandonne.");
}

void RecordWriter::begin() {
  if (!db_.transaction()) throwSqlError(db_.lastError());
  // For this transaction's statements only: the rest of the program waits as it always did.
  QSqlQuery q(db_);
  if (!q.exec(QStringLiteral("SET LOCAL lock_timeout = '%1s'").arg(kLockTimeoutSeconds))) {
    const QSqlError error = q.lastError();
    db_.rollback();
    throwSqlError(error);
  }
}

void RecordWriter::finish() {
  commitOrThrow(
      db_, noun_.inGrid
               ? QStringLiteral("Fermez la fenêtre et rouvrez-la : la liste relue montre ce que la "
                                "base contient ; refaites l'opération seulement si elle n'y "
                                "figure pas.")
               : QStringLiteral("Fermez la fiche avec « Annuler » et rouvrez-la : elle montre ce "
                                "que la base contient ; refaites vos modifications seulement si "
                                "elles n'y figurent pas."));
}

void RecordWriter::exec(QSqlQuery& q, Op op) const {
  try {
    execOrThrow(q);
  } catch (const SqlRefusedError& e) {
    if (!isLockRefusal(e)) throw;
    // The wait is the write's own, bounded on purpose: the server's words ("canceling statement
    // due to lock timeout", the tuple it was locking) add nothing the user can act on.
    throw RecordBusyError(busyText(op == Op::Delete), e.refusal());
  }
}

QSqlRecord RecordWriter::lockedRow(const QVariant& key, const std::vector<RecordField>& fields,
                                   Op op, const RecordWait& waiting) {
  // A row deleted takes the lock a delete takes; a row updated one that lets other users add rows
  // that refer to it meanwhile.
  const QString lock =
      op == Op::Delete ? QStringLiteral(" FOR UPDATE") : QStringLiteral(" FOR NO KEY UPDATE");
  const QString select = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                             .arg(fieldList(fields), quoted(table_), quoted(keyField_)) +
                         lock;
  const auto statement = [&](const QString& sql) {
    auto q = std::make_unique<QSqlQuery>(db_);
    if (!q->prepare(sql)) throwSqlError(q->lastError());
    q->addBindValue(key);
    return q;
  };
  const auto plain = [this](const QString& sql) {
    QSqlQuery q(db_);
    if (!q.exec(sql)) throwSqlError(q.lastError());
  };
  // First without waiting, so that a wait is said before it begins.
  plain(QStringLiteral("SAVEPOINT vornel_record"));
  std::unique_ptr<QSqlQuery> q = statement(select + QStringLiteral(" NOWAIT"));
  try {
    execOrThrow(*q);
  } catch (const SqlRefusedError& e) {
    if (!isLockRefusal(e)) throw;
    plain(QStringLiteral("ROLLBACK TO SAVEPOINT vornel_record"));
    if (waiting) waiting(waitText());
    q = statement(select);
    exec(*q, op);
  }
  if (!q->next()) throw RecordGoneError(goneText(op == Op::Delete));
  return q->record();
}

void RecordWriter::checkUnchanged(const QSqlRecord& now, const std::vector<RecordField>& fields,
                                  Op op) const {
  std::vector<std::pair<const RecordField*, QVariant>> changes;
  for (const RecordField& f : fields) {
    const QVariant current = now.value(f.name);
    if (!sameRecordValue(current, f.read)) changes.emplace_back(&f, current);
  }
  if (!changes.empty()) throw RecordChangedError(changedText(changes, op), now);
}

QSqlRecord RecordWriter::update(const QVariant& key, const std::vector<RecordField>& fields,
                                const RecordWait& waiting) {
  refuseWritesDuringRun(db_);
  begin();
  try {
    const QSqlRecord now = lockedRow(key, fields, Op::Update, waiting);
    checkUnchanged(now, fields, Op::Update);
    QStringList sets;
    QVariantList values;
    for (const RecordField& f : fields) {
      if (sameRecordValue(f.value, f.read)) continue;
      sets << quoted(f.name) + QStringLiteral(" = ?");
      values << f.value;
    }
    QSqlRecord written = now;
    if (!sets.isEmpty()) {
      QSqlQuery q(db_);
      if (!q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ? RETURNING %4")
                         .arg(quoted(table_), sets.join(QStringLiteral(", ")), quoted(keyField_),
                              fieldList(fields))))
        throwSqlError(q.lastError());
      for (const QVariant& v : values) q.addBindValue(v);
      q.addBindValue(key);
      exec(q, Op::Update);
      if (!q.next()) throw RecordGoneError(goneText(false));
      written = q.record();
    }
    finish();
    return written;
  } catch (...) {
    db_.rollback();
    throw;
  }
}

void RecordWriter::remove(const QVariant& key, const std::vector<RecordField>& fields,
                          const RecordWait& waiting) {
  refuseWritesDuringRun(db_);
  begin();
  try {
    checkUnchanged(lockedRow(key, fields, Op::Delete, waiting), fields, Op::Delete);
    QSqlQuery q(db_);
    if (!q.prepare(
            QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quoted(table_), quoted(keyField_))))
      throwSqlError(q.lastError());
    q.addBindValue(key);
    exec(q, Op::Delete);
    if (q.numRowsAffected() != 1) throw RecordGoneError(goneText(true));
    finish();
  } catch (...) {
    db_.rollback();
    throw;
  }
}

QSqlRecord RecordWriter::insert(const std::vector<std::pair<QString, QVariant>>& values,
                                const QStringList& returned) {
  refuseWritesDuringRun(db_);
  QStringList names;
  QStringList marks;
  for (const auto& [name, value] : values) {
    names << quoted(name);
    marks << QStringLiteral("?");
  }
  QStringList back;
  for (const QString& name : returned) back << quoted(name);
  const QString what = names.isEmpty() ? QStringLiteral("DEFAULT VALUES")
                                       : QStringLiteral("(%1) VALUES (%2)")
                                             .arg(names.join(QStringLiteral(", ")),
                                                  marks.join(QStringLiteral(", ")));
  begin();
  try {
    QSqlQuery q(db_);
    if (!q.prepare(QStringLiteral("INSERT INTO %1 %2 RETURNING %3")
                       .arg(quoted(table_), what, back.join(QStringLiteral(", ")))))
      throwSqlError(q.lastError());
    for (const auto& [name, value] : values) q.addBindValue(value);
    exec(q, Op::Update);
    if (!q.next()) throwSqlError(q.lastError());
    const QSqlRecord row = q.record();
    q.finish();
    finish();
    return row;
  } catch (...) {
    db_.rollback();
    throw;
  }
}

bool RecordWriter::read(const QVariant& key, const QStringList& fields, QSqlRecord* row) {
  QStringList names;
  for (const QString& name : fields) names << quoted(name);
  QSqlQuery q(db_);
  if (!q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                     .arg(names.join(QStringLiteral(", ")), quoted(table_), quoted(keyField_))))
    throwSqlError(q.lastError());
  q.addBindValue(key);
  execOrThrow(q);
  if (!q.next()) return false;
  if (row) *row = q.record();
  return true;
}
