#pragma once
// A long list read straight from libpq, a row at a time, into a compact store: the driver would
// first hold the whole result (or a result and a QVariant a cell) beside the store.
#include "widgets/RowStore.h"

#include <QByteArray>
#include <QList>
#include <QSqlError>
#include <QStringList>

struct pg_conn;

// Runs `statement` (its parameters written $1, $2... and given as texts, their types left to the
// server) on `conn` and reads its rows into `rows`, a store column for each of `fields`, found
// by name with letter case ignored as the driver finds them; a field the statement does not
// select stays null. Values come as the driver gives them: whole numbers of 2 and 4 bytes as int,
// of 8 bytes as qlonglong, numeric and floating-point numbers as double, Booleans as bool, every
// other type as its text (a date or a time is to be selected as text). Every result is read, so
// that the connection is the driver's again; on an error `rows` is left empty and the error
// returned as the driver would have reported it.
QSqlError readRows(pg_conn* conn, const QByteArray& statement, const QList<QByteArray>& params,
                   const QStringList& fields, RowStore& rows);
