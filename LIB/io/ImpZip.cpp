// Zip parts through libzip, bounded whatever sizes the archive declares.
#include "ImpZip.h"

#include <zip.h>

#include <algorithm>

#include "ImpReaders.h"

ImpZip::ImpZip(const QByteArray& data) : data_(data) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src =
      zip_source_buffer_create(data_.constData(), static_cast<zip_uint64_t>(data_.size()), 0, &err);
  if (src) {
    archive_ = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!archive_) zip_source_free(src);
  }
  if (!archive_) {
    const QString msg = QString::fromUtf8(zip_error_strerror(&err));
    zip_error_fini(&err);
    throw EReadError(QStringLiteral("Damaged zip archive: %1").arg(msg));
  }
  zip_error_fini(&err);
}

ImpZip::~ImpZip() {
  if (archive_) zip_discard(archive_);
}

bool ImpZip::has(const QString& name) const {
  return zip_name_locate(archive_, name.toUtf8().constData(), 0) >= 0;
}

QByteArray ImpZip::read(const QString& name) const {
  zip_file_t* f = zip_fopen(archive_, name.toUtf8().constData(), 0);
  if (!f) throw EReadError(QStringLiteral("Missing part in zip archive: %1").arg(name));
  QByteArray out;
  // The declared size only sizes the first buffer; the reading itself stays bounded.
  zip_stat_t st;
  if (zip_stat(archive_, name.toUtf8().constData(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
      st.size > 0) {
    zip_uint64_t hint = std::min<zip_uint64_t>(st.size, 256u << 20);
    // Deflate cannot expand more than about a thousand times.
    if (st.valid & ZIP_STAT_COMP_SIZE)
      hint = std::min<zip_uint64_t>(hint, st.comp_size * 1100 + 4096);
    out.reserve(static_cast<qsizetype>(hint));
  }
  char buf[65536];
  for (;;) {
    const zip_int64_t n = zip_fread(f, buf, sizeof buf);
    if (n < 0) {
      const QString msg = QString::fromUtf8(zip_strerror(archive_));
      zip_fclose(f);
      throw EReadError(QStringLiteral("Damaged part %1 in zip archive: %2").arg(name, msg));
    }
    if (n == 0) break;
    if (out.size() + n > kMaxPart) {
      zip_fclose(f);
      throw EReadError(QStringLiteral("Part %1 of zip archive too large").arg(name));
    }
    out.append(buf, static_cast<qsizetype>(n));
  }
  zip_fclose(f);
  return out;
}
