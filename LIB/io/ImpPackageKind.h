#pragma once
// The readers of zipped workbook packages, and the choice between them by the package's parts.
#include <QString>
#include <memory>

class ImpWorkbook;
class ImpZip;

std::unique_ptr<ImpWorkbook> impLoadXlsx(const ImpZip& zip);
std::unique_ptr<ImpWorkbook> impLoadOds(const ImpZip& zip);
// An .xlsx/.xltx or .ods package, told apart by its parts.
std::unique_ptr<ImpWorkbook> impLoadPackage(const ImpZip& zip);

// Excel's binary workbook (.xlsb): a package like an .xlsx whose parts are binary records, which
// no reader here reads.
QString impBinaryWorkbookMessage();
