#pragma once
// A zip archive read from memory (libzip), for the workbook readers.
#include <QByteArray>
#include <QString>

struct zip;

class ImpZip {
 public:
  // Throws EReadError when the data is no readable zip archive.
  explicit ImpZip(const QByteArray& data);
  ~ImpZip();
  ImpZip(const ImpZip&) = delete;
  ImpZip& operator=(const ImpZip&) = delete;

  bool has(const QString& name) const;
  // The uncompressed part; throws EReadError when it is missing, damaged or too large.
  QByteArray read(const QString& name) const;

  // The largest part the readers accept.
  static constexpr qint64 kMaxPart = qint64(768) << 20;

 private:
  QByteArray data_;
  zip* archive_ = nullptr;
};
