#pragma once
// Streams of an OLE2 compound file (the container of .xls workbooks) held in memory.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

class ImpOle2File {
 public:
  // Checks the header and reads the allocation tables and the directory; throws EReadError.
  explicit ImpOle2File(const QByteArray& data);

  // The stream of that name (letter case ignored) right under the root storage; false when there
  // is none. Throws EReadError when its sectors are damaged.
  bool readStream(const QString& name, QByteArray& out) const;
  bool hasStream(const QString& name) const;

 private:
  struct Entry {
    QString name;
    int type = 0;
    uint32_t left = 0, right = 0, child = 0;  // the directory's tree
    bool inRoot = false;
    uint32_t start = 0;
    uint64_t size = 0;
  };
  void markRootChildren();
  const Entry* rootStream(const QString& name) const;
  // The sectors of a chain up to size bytes (UINT64_MAX: to its end); lenient gives a chain
  // shorter than size as it is instead of failing.
  QByteArray chain(const std::vector<uint32_t>& table, uint32_t start, uint64_t size, bool mini,
                   bool lenient = false) const;
  // A whole sector of the file; null when the file does not hold all of it.
  const uchar* sector(uint32_t id) const;
  const uchar* sector(uint32_t id, uint32_t& avail) const;

  QByteArray data_;
  uint32_t sectorSize_ = 512;
  uint32_t miniSectorSize_ = 64;
  uint32_t miniCutoff_ = 4096;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> miniFat_;
  std::vector<Entry> entries_;
  QByteArray miniStream_;
};
