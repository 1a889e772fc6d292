#pragma once
// The main data module: the program's one PostgreSQL connection, its TLS set-up, the schema that
// every start creates or completes under the owner role, the skin controller and the screens'
// image list.
#include "db/Periodes.h"
#include "db/SchemaCatalogue.h"
#include "db/zukPgConnect.h"
#include "common/Skins.h"
#include "common/zukGlyphs.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>

#include <functional>

extern const QString AppVersion;  // "1.011"

// The key of the server's advisory lock that the schema steps hold ("VornelSC" in ASCII); the
// catalogue's is another.
inline constexpr qint64 kSchemaLockKey = 0x566F726E656C5343LL;
// How long a schema statement waits for a table another user holds before it is given up (and
// tried again at the next start): meanwhile every later user of that table waits behind it.
inline constexpr char kSchemaLockTimeout[] = "5s";

// The images of the ribbon actions, toolbars and buttons of the screens.
ImageList vornelImageList();

class TDM : public QObject {
  Q_OBJECT

 public:
  // The Qt name of the program's connection.
  static QString connectionName() { return QStringLiteral("vornel"); }

  explicit TDM(QObject* parent = nullptr);
  ~TDM() override;
  TDM(const TDM&) = delete;
  TDM& operator=(const TDM&) = delete;

  // Sets the defaults, reads the arguments (without the program's name), prepares TLS, connects,
  // then creates or completes the schema under the owner role. It and the schema's steps are
  // defined in DatamoduleSchema.cpp.
  void DataModuleCreate(const QStringList& arguments);
  // A tool's start: the same connection, opened from a libpq connection string in place of the
  // command line; no schema step. False with the reason when it cannot be opened.
  bool ConnectWith(const QString& conninfo, QString& errorText);

  // Steps 6 to 8 of the start on the open connection: the owner role, every missing table,
  // column and index, the login role again. False when the owner role is refused (the program
  // must end); any other failure is shown by the standard error message.
  bool CreateSchema();

  // Receives each progress line as it is reported (a tool prints them).
  std::function<void(const QString&)> onInfo;

  QSqlDatabase PgConnection1() const;
  bool TableExists(const QString& name);
  // True when the connection or the owner role failed and the program must end.
  bool terminateRequested() const { return terminateRequested_; }
  // Every progress line reported during creation, in order (the splash shows the same lines).
  const QStringList& infoLines() const { return infoLines_; }

  PgConnect& pgConnect() { return pgConnect_; }
  SkinController dxSkinController1;
  ImageList ilVornel;

 private:
  bool CheckTable(const QString& name);
  bool ColumnExists(const QString& column);
  void AddColumn(const QString& column, const QString& type);
  void CreateIndex(const QString& name, const QString& columns, bool unique);
  void runSchemaSteps();
  // The step after the designed ones: an index on every column that refers to another table.
  void CreateReferenceIndexes();
  // What the steps' tests answer from: read at the first test, and again after a statement of
  // the steps changed the schema.
  const SchemaCatalogue& catalogue();
  // One statement of the schema (DDL, the label seed), waiting at most kSchemaLockTimeout for a
  // table another user holds, and saying so in the splash; the error, invalid when it ran.
  QSqlError execSchemaStatement(const QString& sql);
  // The same, a failure ending the steps.
  void exec(const QString& sql);
  // The schema steps of two programs starting at once on one base run one after the other: the
  // second waits here, saying so, then finds every table. False with the reason when the wait
  // ended without the lock.
  bool takeSchemaLock(QString& errorText);
  // Step 6 with what the lock's wait needs: the owner role (false with the server's words when it
  // is refused), the session's lock_timeout (null when it could not be read) and none for the
  // wait; any other failure in `failure`, the role taken nonetheless.
  bool takeOwnerRole(QString& lockTimeout, QString& roleError, QString& failure);
  // Step 8 with the clean-up of the wait: the lock let go when `locked`, the session's
  // lock_timeout given back, the login role; false with the server's words when the role is
  // refused.
  bool endSchemaSteps(bool locked, const QString& lockTimeout, QString& roleError);
  // The user's words for a failed schema statement: ours for a wait given up, then the server's.
  static QString schemaErrorText(const QSqlError& error, const QString& serverWords);
  void info(const QString& line);
  // Steps 1 and 2 of the start: the settings' defaults, the connection named.
  void initConnection();

  PgConnect pgConnect_;
  QString CurrentTable;
  SchemaCatalogue catalogue_;
  bool catalogueCurrent_ = false;
  QStringList infoLines_;
  bool terminateRequested_ = false;
};

// The data module while the program runs (set by the program block).
extern TDM* DM;
