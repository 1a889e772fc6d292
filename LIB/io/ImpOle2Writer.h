#pragma once
// Writes an OLE2 compound file (the container of Excel 97 workbooks) holding one stream under the
// root storage. Version 3 layout: 512-byte sectors, no mini stream (the stream is padded to the
// mini-stream cut-off so every reader finds it in regular sectors), DIFAT sectors when the
// allocation table outgrows the header's 109 entries. It stands beside the reader of the same
// container (ImpOle2): the application's Excel 97 export writes with it, and the readers' tests
// build the workbooks that no writer at hand produces with it.
#include <QByteArray>
#include <QString>

namespace oleexport {

// What comes before and after a stream of `streamSize` bytes in its file: the header, then the
// stream's padding, its directory and its allocation tables. Lets a writer that knows the size
// before it has the bytes write the file as it produces them.
struct CompoundFileFrame {
  QByteArray head;
  QByteArray tail;
};
CompoundFileFrame compoundFileFrame(const QString& streamName, qint64 streamSize);

// The whole file for one stream named `streamName` (at most 31 characters). A stream shorter
// than 4096 bytes is stored padded with zeros to that length (BIFF readers stop at the records'
// end), so it never belongs in the mini stream.
QByteArray compoundFile(const QString& streamName, const QByteArray& stream);

// Writes compoundFile() to `fileName`; false with `error` set when the file cannot be written.
bool writeCompoundFile(const QString& fileName, const QString& streamName, const QByteArray& stream,
                       QString* error);

}  // namespace oleexport
