// Zip parts through libzip, bounded whatever sizes the archive declares.
#include "ImpZip.h"

#include <sys/mman.h>
#include <zip.h>

#include <algorithm>
#include <cstring>

#include "ImpReaders.h"

namespace {

// A large part is written once from end to end: huge pages take one fault where small ones take
// five hundred.
void adviseHugePages(QByteArray& buf) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHuge = uintptr_t(2) << 20;
  if (buf.size() < qsizetype(8) << 20) return;
  const auto from = (reinterpret_cast<uintptr_t>(buf.data()) + kHuge - 1) & ~(kHuge - 1);
  const auto to = (reinterpret_cast<uintptr_t>(buf.data()) + buf.size()) & ~(kHuge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)buf;
#endif
}

}  // namespace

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
  const QByteArray utf8Name = name.toUtf8();
  zip_file_t* f = zip_fopen(archive_, utf8Name.constData(), 0);
  if (!f) throw EReadError(QStringLiteral("Missing part in zip archive: %1").arg(name));
  // The part is inflated straight into one buffer of its declared size. The declared size only
  // sizes that buffer; the reading itself stays bounded.
  qsizetype hint = 65536;
  zip_stat_t st;
  if (zip_stat(archive_, utf8Name.constData(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
      st.size > 0) {
    // Pages of the buffer that the part does not fill are never touched, so a size that lies
    // costs address space only, within the part limit.
    zip_uint64_t h = std::min<zip_uint64_t>(st.size, static_cast<zip_uint64_t>(kMaxPart));
    // Deflate cannot expand more than about a thousand times.
    if (st.valid & ZIP_STAT_COMP_SIZE) h = std::min<zip_uint64_t>(h, st.comp_size * 1100 + 4096);
    hint = static_cast<qsizetype>(h);
  }
  QByteArray out;
  out.resize(hint);
  adviseHugePages(out);
  qsizetype len = 0;
  const auto fail = [&](const QString& msg) {
    zip_fclose(f);
    throw EReadError(msg);
  };
  const auto damaged = [&]() {
    fail(QStringLiteral("Damaged part %1 in zip archive: %2")
             .arg(name, QString::fromUtf8(zip_strerror(archive_))));
  };
  for (;;) {
    if (len < out.size()) {
      const zip_int64_t n =
          zip_fread(f, out.data() + len, static_cast<zip_uint64_t>(out.size() - len));
      if (n < 0) damaged();
      if (n == 0) break;
      len += static_cast<qsizetype>(n);
      continue;
    }
    // The buffer is full: either the end of the part (which also checks its CRC) or a part
    // larger than it declared.
    char probe[65536];
    const zip_int64_t n = zip_fread(f, probe, sizeof probe);
    if (n < 0) damaged();
    if (n == 0) break;
    if (len + n > kMaxPart) fail(QStringLiteral("Part %1 of zip archive too large").arg(name));
    out.resize(std::min<qsizetype>(kMaxPart, std::max<qsizetype>(2 * len, len + n)));
    std::memcpy(out.data() + len, probe, static_cast<size_t>(n));
    len += static_cast<qsizetype>(n);
  }
  zip_fclose(f);
  out.truncate(len);
  return out;
}
