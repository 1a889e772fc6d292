// Fuzz target: the zip workbook readers (.xlsx/.xltx and .ods) and every cell they give.
//
// A mutated zip mostly fails its checksums before any XML is read, so an input that is not a
// zip is taken as the parts themselves, separated by the byte 0x1E: a worksheet, its shared
// strings and its styles, or an OpenDocument content.xml; the target stores them in a zip. A
// compound file is an encrypted package, which Excel keeps so when it encrypts an .xlsx.
#include <zip.h>

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>

#include "ImpReaders.h"

namespace {

QByteArray storedZip(const QList<std::pair<const char*, QByteArray>>& parts) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_source_keep(buffer);
  zip_t* z = zip_open_from_source(buffer, ZIP_TRUNCATE, &err);
  for (const auto& [name, data] : parts) {
    zip_source_t* s =
        zip_source_buffer(z, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
    const zip_int64_t index = zip_file_add(z, name, s, ZIP_FL_OVERWRITE);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  zip_close(z);
  QByteArray out;
  zip_source_open(buffer);
  zip_source_seek(buffer, 0, SEEK_END);
  out.resize(static_cast<qsizetype>(zip_source_tell(buffer)));
  zip_source_seek(buffer, 0, SEEK_SET);
  zip_source_read(buffer, out.data(), static_cast<zip_uint64_t>(out.size()));
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&err);
  return out;
}

QByteArray asZip(const QByteArray& input) {
  if (input.startsWith("PK")) return input;
  const QList<QByteArray> parts = input.split('\x1E');
  if (input.contains("office:document-content"))
    return storedZip({{"content.xml", parts.value(0)}});
  return storedZip({
      {"_rels/.rels",
       "<Relationships><Relationship Id=\"r\" Type=\"x/officeDocument\" "
       "Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       "<workbook><workbookPr date1904=\"1\"/><sheets><sheet name=\"S\" r:id=\"rId1\" "
       "xmlns:r=\"r\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
       "Target=\"worksheets/sheet1.xml\"/>"
       "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"/xl/sharedStrings.xml\"/>"
       "<Relationship Id=\"rId3\" Type=\"x/styles\" Target=\"styles.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", parts.value(0)},
      {"xl/sharedStrings.xml", parts.value(1)},
      {"xl/styles.xml", parts.value(2)},
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Small enough that a hostile repeat count fails fast instead of filling memory.
  ImpWorkbook::setMaxCells(200000);
  try {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto book = input.startsWith("\xD0\xCF\x11\xE0") ? ImpWorkbook::loadXls(input)
                                                           : ImpWorkbook::loadZip(asZip(input));
    for (int s = 0; s < book->sheetCount(); ++s) {
      const ImpSheet* sheet = book->sheet(s);
      for (int r = 0; r <= std::min(sheet->lastRow(), 200); ++r)
        for (int c = 0; c <= std::min(sheet->lastCol(), 50); ++c)
          if (const ImpCell* cell = sheet->cell(r, c)) (void)sheet->text(*cell);
    }
  } catch (const EReadError&) {
  }
  return 0;
}
