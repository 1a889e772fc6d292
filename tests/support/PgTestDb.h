#pragma once
// The PostgreSQL server of the test run (scripts/pg, started by the CTest fixture "pg"): a
// fresh database per test program, and the schema of the application in it.
#include <QSqlDatabase>
#include <QString>

class TDM;

namespace testsupport {
// The folder of the test run's server: VORNEL_PG_DIR, else the build tree's pgtest beside the
// tests folder that holds this program.
QString pgServerDir();
// False when pgServerDir() names no running server (the test then skips).
bool pgAvailable();
// Drops and creates the database `dbName`, then opens the connection `connName` on it as the
// superuser. Throws std::runtime_error when the server refuses.
QSqlDatabase openFreshDatabase(const QString& dbName, const QString& connName);
// Opens one more connection on an existing database (a second session of a test).
QSqlDatabase openDatabase(const QString& dbName, const QString& connName);
// Starts the program's data module on a fresh database `dbName`, as the program block does
// (connection, schema under the owner role), and makes it DM; it lives until the program ends.
// Throws std::runtime_error with the messages the start showed when it failed.
TDM& startDataModule(const QString& dbName);
// Runs one statement; throws with the server's message.
void execSql(QSqlDatabase& db, const QString& sql);
// The first column of the first row of a query, as an integer (counts in tests).
qint64 scalarInt(QSqlDatabase& db, const QString& sql);
}  // namespace testsupport
