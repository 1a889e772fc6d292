#pragma once
// A workbook's texts held to the limits of ImpLimits.h: the messages of a text beyond them (the
// text of one cell or shared string, as long as a text line may be, the texts of one workbook
// together, one number-format code), the cell's name they give, and the length the readers
// measure a UTF-8 text by.
#include <QByteArrayView>
#include <QString>

// "B12" for row 11, column 1 (both from 0).
QString impCellName(int row, int col);
QString impCellTextTooLongMessage(const QString& sheet, int row, int col);
QString impSharedStringTooLongMessage(qint64 index);
QString impWorkbookTextsTooLongMessage();
QString impFormatCodeTooLongMessage();

// The UTF-16 length of valid UTF-8 text, and close to it for bytes that are not.
qsizetype impUtf16Length(QByteArrayView utf8);
