#pragma once
// A written .xls read back by xlrd (tests/unit/export/read_xls.py), as JSON: one object a sheet,
// its cells as [row, col, type, value, bold, format] arrays.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace xlrdreadback {

inline QString script() {
  return testsupport::sourceDir() + "/tests/unit/export/read_xls.py";
}

// The sheets of `file`; `formats` false reads the cells without their formats (--plain).
inline QJsonArray readWithXlrd(const QString& file, bool formats = true) {
  QString out;
  QStringList args{script()};
  if (!formats) args << "--plain";
  const bool ok = testsupport::runProgram("/usr/bin/python3", args << file, &out);
  EXPECT_TRUE(ok) << out.toStdString();
  return QJsonDocument::fromJson(out.toUtf8()).array();
}

// The cell at row and col of a sheet, or an empty array when the cell is absent.
inline QJsonArray cellAt(const QJsonObject& sheet, int row, int col) {
  for (const QJsonValue& v : sheet["cells"].toArray()) {
    const QJsonArray c = v.toArray();
    if (c[0].toInt() == row && c[1].toInt() == col) return c;
  }
  return {};
}

}  // namespace xlrdreadback
