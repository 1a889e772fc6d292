#pragma once
// Broadcasters found by the name an imported file writes for them. A name is one of the
// broadcaster's labels (libellesdiffuseurs), matched as written: letter case and spaces count,
// and when two broadcasters share a label the older label wins. Both imports map names through
// this one class, so a name that reaches a broadcaster in a statement reaches the same one in a
// per-second file.
#include <QSqlDatabase>
#include <QString>

#include <optional>

#include "imports/TextMap.h"

class DiffuseurLabels {
 public:
  // Reads every label of an existing broadcaster; a database error is raised (MessageError).
  void read(QSqlDatabase& db);
  // The broadcaster of a name; none for an empty name or an unknown one.
  std::optional<int> find(const QString& nom) const;
  // A broadcaster created for a name during a run.
  void add(const QString& nom, int iddiffuseur);

 private:
  TextMap<int> ids_;
};
