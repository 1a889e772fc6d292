#pragma once
// A zip archive (libzip), read from memory or from its file, for the workbook readers. Part
// names compare as the package formats say: without letter case and with either slash.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>

struct zip;
struct zip_file;

class ImpZip {
 public:
  // Throws EReadError when the data is no readable zip archive.
  explicit ImpZip(const QByteArray& data);
  // The same from a file, which libzip reads as the parts are inflated: the archive is never
  // held whole in memory.
  explicit ImpZip(const QString& fileName);
  ~ImpZip();
  ImpZip(const ImpZip&) = delete;
  ImpZip& operator=(const ImpZip&) = delete;

  bool has(const QString& name) const { return index(name) >= 0; }
  // The uncompressed part; throws EReadError when it is missing, damaged or too large.
  QByteArray read(const QString& name) const;

  // The largest part the readers take whole (an OpenDocument manifest, a part in UTF-16); a
  // part read as a stream has no such limit. What the XML reader makes of it takes some five
  // times as much.
  static constexpr qint64 kMaxPart = qint64(16) << 20;

 private:
  friend class ImpZipPart;
  void open(struct zip_source* src, struct zip_error* err);
  qint64 index(const QString& name) const;

  QByteArray data_;
  zip* archive_ = nullptr;
  QHash<QString, qint64> exact_;  // part name as written -> entry index
  QHash<QString, qint64> names_;  // part name as compared -> entry index
};

// One part inflated as it is read, a buffer at a time.
class ImpZipPart {
 public:
  // Throws EReadError when the part is missing or cannot be opened.
  ImpZipPart(const ImpZip& zip, const QString& name);
  ~ImpZipPart();
  ImpZipPart(const ImpZipPart&) = delete;
  ImpZipPart& operator=(const ImpZipPart&) = delete;

  // Up to max bytes into to; 0 at the end of the part, whose CRC is then checked. Throws
  // EReadError when the part is damaged.
  qint64 read(char* to, qint64 max);
  const QString& name() const { return name_; }

 private:
  zip_file* file_ = nullptr;
  QString name_;
  // The size the archive declares (0 when it gives none): a hint, never trusted.
  quint64 declared_ = 0;
  quint64 compressed_ = 0;
  friend class ImpZip;
};
