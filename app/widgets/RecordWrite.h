#pragma once
// Writing back a row that a window read, on a base that other users edit at the same time: one of
// them may have changed the row since, deleted it, or be changing it at this moment. So a write
// reads the row again under its lock, in a transaction of its own, and goes on only while the row
// is still what the window read; it writes only the fields the window changed, and a write that
// touches no row is no success. A wait behind another user's lock is bounded (the transaction's
// own lock_timeout) and said while it lasts. Each refusal leaves as an exception whose text is the
// French sentence the window shows.
#include "ImpException.h"
#include "db/SqlError.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

// How the sentences name the row, and where the user's changes stay.
struct RecordNoun {
  QString demonstrative;  // "ce film", "cet annonceur", "cette valeur à la seconde"
  bool feminine = false;
  // A record window ("la fiche", read when it opened) or a row of a list (read with the list).
  bool inGrid = false;
};

// One field of the row: compared with the base before anything is written, and written when the
// window's value differs from the one it read.
struct RecordField {
  QString name;
  QString caption;  // as the window names it
  QVariant read;
  QVariant value;
};

// A field of a record window: `row` is the record as the base held it when read, `shown` the
// value the window made of it (a box unchecked for a null flag) and `wanted` the one it holds now,
// which is written only when it differs from what was shown.
RecordField windowField(const QSqlRecord& row, const QString& name, const QString& caption,
                        const QVariant& shown, const QVariant& wanted);

// Whether two values of a field are the same for the user: an empty text and a null read alike.
bool sameRecordValue(const QVariant& a, const QVariant& b);

// How a value reads in a sentence: a text between « », a number as its editor shows it, a box
// "coché" or "décoché", "vide" for nothing.
QString recordValueText(const QVariant& value);

// Called once, when the write begins to wait behind another user's lock, with the words the
// window's status shows until the write ends.
using RecordWait = std::function<void(const QString& status)>;

// The row was changed by another user since it was read: nothing was written. current() is the
// row as it is now (the fields compared), which the window takes as what it read, keeping the
// user's own changes, so that a second save writes them.
class RecordChangedError : public MessageError {
 public:
  RecordChangedError(const QString& text, QSqlRecord current)
      : MessageError(text), current_(std::move(current)) {}
  const QSqlRecord& current() const { return current_; }

 private:
  QSqlRecord current_;
};

// The row no longer exists (another user deleted it), or the write touched no row.
class RecordGoneError : public MessageError {
 public:
  using MessageError::MessageError;
};

// Another user held the row longer than the bounded wait: the server's refusal (its SQLSTATE
// kept), told in our words alone.
class RecordBusyError : public SqlRefusedError {
 public:
  using SqlRefusedError::SqlRefusedError;
};

class RecordWriter {
 public:
  RecordWriter(QSqlDatabase db, QString table, QString keyField, RecordNoun noun);

  // How a field's values read in the sentences, where recordValueText() does not do (a key shown
  // by the name it stands for).
  using ValueText = std::function<QString(const QString& field, const QVariant& value)>;
  void setValueText(ValueText text) { valueText_ = std::move(text); }

  // Writes the fields whose value differs from the one read, once the row is found still as read
  // in every field given; returns the row as it is then (those fields). Raises RecordGoneError,
  // RecordChangedError, RecordBusyError, SqlRefusedError for another refusal of the server, or
  // MessageError while a run holds the connection.
  QSqlRecord update(const QVariant& key, const std::vector<RecordField>& fields,
                    const RecordWait& waiting = {});
  // Deletes the row once it is found still as read; the same refusals.
  void remove(const QVariant& key, const std::vector<RecordField>& fields,
              const RecordWait& waiting = {});
  // A new row with these values (the others take the server's defaults); returns it whole, every
  // field in `returned`.
  QSqlRecord insert(const std::vector<std::pair<QString, QVariant>>& values,
                    const QStringList& returned);
  // The row as it is now, without a lock: `fields` of it, and false when it is gone.
  bool read(const QVariant& key, const QStringList& fields, QSqlRecord* row);

  // The longest a write waits behind another user's lock, in seconds.
  static constexpr int kLockTimeoutSeconds = 3;

  // The sentences, for the screens that tell the same outcomes otherwise.
  QString goneText(bool deleting) const;
  QString busyText(bool deleting) const;
  QString waitText() const;

 private:
  enum class Op { Update, Delete };
  QSqlRecord lockedRow(const QVariant& key, const std::vector<RecordField>& fields, Op op,
                       const RecordWait& waiting);
  void exec(QSqlQuery& q, Op op) const;
  void checkUnchanged(const QSqlRecord& now, const std::vector<RecordField>& fields, Op op) const;
  QString changedText(const std::vector<std::pair<const RecordField*, QVariant>>& changes,
                      Op op) const;
  QString fieldList(const std::vector<RecordField>& fields) const;
  QString quoted(const QString& identifier) const;
  QString text(const QString& field, const QVariant& value) const;
  void begin();
  void finish();

  QSqlDatabase db_;
  QString table_;
  QString keyField_;
  RecordNoun noun_;
  ValueText valueText_;
};
