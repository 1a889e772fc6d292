#pragma once
// A PostgreSQL cluster of these tests' own (scripts/pg), which they stop, restart and refuse
// connections on without disturbing the test run's shared server; and the program's data module
// started on a new database of it.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>

class TDM;

class PrivateServer {
 public:
  // Made anew under the build tree's `name` folder, and started.
  explicit PrivateServer(const QString& name);
  ~PrivateServer();
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;

  int port() const { return port_; }
  // A fast stop and a start again on the same port, as a server's restart goes.
  void restart();
  void stop();
  void start();
  // A smart shutdown, which waits for the open sessions to end and refuses new ones meanwhile;
  // the server stops once the last session ends.
  void beginSmartShutdown();
  // Once the last session has ended: waits for the server to be gone, then starts it again.
  void startAfterShutdown();

  // A new empty database; its name.
  QString createDatabase(const QString& prefix);
  // Runs one statement as the superuser on `database` (a connection of its own each time); a
  // failure fails the test. Its first column of its first row, if any.
  QString exec(const QString& sql, const QString& database = QStringLiteral("postgres"));
  // srv=, port= and db= for the program.
  QStringList args(const QString& database) const;
  // The program's start-up on `database` (connection, schema), as the program block does it.
  std::unique_ptr<TDM> startProgram(const QString& database) const;

 private:
  QString dir_;
  int port_ = 0;
};
