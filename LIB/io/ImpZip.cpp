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

// Part names as the package formats compare them: a writer may spell xl/sharedStrings.xml
// xl/SharedStrings.xml, or write its folders with backslashes.
QString comparable(QString name) {
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return name.toLower();
}

[[noreturn]] void zipFailed(zip_error_t* err) {
  const QString msg = QString::fromUtf8(zip_error_strerror(err));
  zip_error_fini(err);
  throw EReadError(QStringLiteral("Damaged zip archive: %1").arg(msg));
}

}  // namespace

ImpZip::ImpZip(const QByteArray& data) : data_(data) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src =
      zip_source_buffer_create(data_.constData(), static_cast<zip_uint64_t>(data_.size()), 0, &err);
  if (!src) zipFailed(&err);
  open(src, &err);
}

ImpZip::ImpZip(const QString& fileName) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_file_create(fileName.toUtf8().constData(), 0, -1, &err);
  if (!src) zipFailed(&err);
  open(src, &err);
}

void ImpZip::open(zip_source_t* src, zip_error_t* err) {
  archive_ = zip_open_from_source(src, ZIP_RDONLY, err);
  if (!archive_) {
    zip_source_free(src);
    zipFailed(err);
  }
  zip_error_fini(err);
  const zip_int64_t n = zip_get_num_entries(archive_, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), 0);
    if (!name) continue;
    // Of two entries of the same name, or of names that compare alike, the first is read: a
    // writer that repeats a part appends the copy it did not mean.
    const QString exact = QString::fromUtf8(name);
    if (!exact_.contains(exact)) exact_.insert(exact, i);
    const QString key = comparable(exact);
    if (!names_.contains(key)) names_.insert(key, i);
  }
}

ImpZip::~ImpZip() {
  if (archive_) zip_discard(archive_);
}

// A name spelled as the reader asks for it wins over one that only compares alike.
qint64 ImpZip::index(const QString& name) const {
  if (const auto it = exact_.constFind(name); it != exact_.constEnd()) return *it;
  return names_.value(comparable(name), -1);
}

ImpZipPart::ImpZipPart(const ImpZip& zip, const QString& name) : name_(name) {
  const qint64 i = zip.index(name);
  if (i < 0) throw EReadError(QStringLiteral("Missing part in zip archive: %1").arg(name));
  const auto at = static_cast<zip_uint64_t>(i);
  file_ = zip_fopen_index(zip.archive_, at, 0);
  if (!file_) {
    if (zip_error_code_zip(zip_get_error(zip.archive_)) == ZIP_ER_NOPASSWD)
      throw EReadError(
          QStringLiteral("Encrypted zip archive: save the workbook without a password"));
    throw EReadError(QStringLiteral("Damaged part %1 in zip archive: %2")
                         .arg(name, QString::fromUtf8(zip_strerror(zip.archive_))));
  }
  zip_stat_t st;
  if (zip_stat_index(zip.archive_, at, 0, &st) == 0) {
    if (st.valid & ZIP_STAT_SIZE) declared_ = st.size;
    if (st.valid & ZIP_STAT_COMP_SIZE) compressed_ = st.comp_size;
  }
}

ImpZipPart::~ImpZipPart() {
  if (file_) zip_fclose(file_);
}

qint64 ImpZipPart::read(char* to, qint64 max) {
  const zip_int64_t n = zip_fread(file_, to, static_cast<zip_uint64_t>(max));
  if (n >= 0) return n;
  zip_error_t* err = zip_file_get_error(file_);
  if (zip_error_code_zip(err) == ZIP_ER_CRC)
    throw EReadError(
        QStringLiteral("Damaged part %1 in zip archive: CRC check failed (the part's data does "
                       "not match its checksum)")
            .arg(name_));
  throw EReadError(QStringLiteral("Damaged part %1 in zip archive: %2")
                       .arg(name_, QString::fromUtf8(zip_error_strerror(err))));
}

QByteArray ImpZip::read(const QString& name) const {
  ImpZipPart part(*this, name);
  // The part is inflated straight into one buffer of its declared size. The declared size only
  // sizes that buffer; the reading itself stays bounded.
  qsizetype hint = 65536;
  if (part.declared_ > 0) {
    // Pages of the buffer that the part does not fill are never touched, so a size that lies
    // costs address space only, within the part limit.
    quint64 h = std::min<quint64>(part.declared_, static_cast<quint64>(kMaxPart));
    // Deflate cannot expand more than about a thousand times.
    if (part.compressed_ > 0) h = std::min<quint64>(h, part.compressed_ * 1100 + 4096);
    hint = static_cast<qsizetype>(h);
  }
  QByteArray out;
  out.resize(hint);
  adviseHugePages(out);
  qsizetype len = 0;
  for (;;) {
    if (len < out.size()) {
      const qint64 n = part.read(out.data() + len, out.size() - len);
      if (n == 0) break;
      len += static_cast<qsizetype>(n);
      continue;
    }
    // The buffer is full: either the end of the part (which also checks its CRC) or a part
    // larger than it declared.
    char probe[65536];
    const qint64 n = part.read(probe, sizeof probe);
    if (n == 0) break;
    if (len + n > kMaxPart)
      throw EReadError(QStringLiteral("Part %1 of zip archive too large").arg(name));
    out.resize(std::min<qsizetype>(kMaxPart, std::max<qsizetype>(2 * len, len + n)));
    std::memcpy(out.data() + len, probe, static_cast<size_t>(n));
    len += static_cast<qsizetype>(n);
  }
  out.truncate(len);
  return out;
}
