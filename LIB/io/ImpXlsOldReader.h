#pragma once
// Excel 2.x to 4.0 files (BIFF2 to BIFF4), whose records stand in the file without a compound
// file around them.
#include <QByteArray>
#include <QString>
#include <memory>

class ImpWorkbook;

// Whether the bytes begin with the BOF record of BIFF2, BIFF3 or BIFF4.
bool impIsOldExcelFile(const QByteArray& head);
// A worksheet of those versions as a workbook of one sheet of that name, as Excel names the
// sheet after its file. Throws EReadError for a chart, a macro sheet or an Excel 4.0 workbook.
std::unique_ptr<ImpWorkbook> impLoadOldWorksheet(const QByteArray& data, const QString& name);
