#pragma once
// Undoing one import: every row the import created is deleted, table by table in an order the
// references allow, then the import's own row, all in one transaction.
#include <QSqlDatabase>
#include <QString>

#include <functional>

// The question asked before import `idImport` is undone.
QString unimportQuestion(int idImport);

// Runs the steps for import `idImport` inside one transaction, calling `info` with each step's
// line before it runs. Any error rolls everything back and is raised as MessageError with
// the server's text, after what blocks and what to do when other rows still refer to the
// import's; nothing is deleted then. While another run holds the catalogue, `info` says so once
// and `waiting` is called about every 100 ms until it is free. An import that another user undid
// meanwhile raises RecordGoneError, and nothing runs.
void unimport(QSqlDatabase db, int idImport, const std::function<void(const QString&)>& info,
              const std::function<void()>& waiting = {});
