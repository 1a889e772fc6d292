// OLE2 compound file: header, sector allocation (FAT, DIFAT, mini FAT), directory and streams.
// Every chain is bounded by the number of sectors the file can hold, so a looping or dangling
// chain ends in an error instead of a hang.
#include "ImpOle2.h"
#include "ImpBytes.h"

#include <algorithm>
#include <cstring>

#include "ImpReaders.h"

namespace {

constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFree = 0xFFFFFFFF;

using impbytes::u16;
using impbytes::u32;

[[noreturn]] void damaged(const char* what) {
  throw EReadError(QStringLiteral("Damaged OLE2 compound file: %1").arg(QLatin1String(what)));
}

}  // namespace

ImpOle2File::ImpOle2File(const QByteArray& data) : data_(data) {
  const auto* h = reinterpret_cast<const uchar*>(data_.constData());
  if (data_.size() < 512 || std::memcmp(h, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
    throw EReadError(QStringLiteral("Not an OLE2 compound file"));
  const uint16_t shift = u16(h + 0x1E);
  const uint16_t miniShift = u16(h + 0x20);
  if (shift < 7 || shift > 16 || miniShift < 2 || miniShift >= shift) damaged("bad sector size");
  sectorSize_ = 1u << shift;
  miniSectorSize_ = 1u << miniShift;
  miniCutoff_ = u32(h + 0x38);
  const uint64_t sectorCount =
      (static_cast<uint64_t>(data_.size()) + sectorSize_ - 1) / sectorSize_;
  const uint32_t perSector = sectorSize_ / 4;

  // The FAT's own sectors: 109 in the header, the rest in the DIFAT chain.
  std::vector<uint32_t> fatSectors;
  const uint32_t fatCount = u32(h + 0x2C);
  if (fatCount > sectorCount) damaged("FAT larger than the file");
  for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
    fatSectors.push_back(u32(h + 0x4C + 4 * i));
  uint32_t difat = u32(h + 0x44);
  for (uint64_t guard = 0; fatSectors.size() < fatCount && difat < kEndOfChain; ++guard) {
    if (guard > sectorCount) damaged("DIFAT loop");
    const uchar* s = sector(difat);
    if (!s) damaged("DIFAT sector outside the file");
    for (uint32_t i = 0; i + 1 < perSector && fatSectors.size() < fatCount; ++i)
      fatSectors.push_back(u32(s + 4 * i));
    difat = u32(s + 4 * (perSector - 1));
  }
  fat_.reserve(fatSectors.size() * perSector);
  for (uint32_t id : fatSectors) {
    const uchar* s = sector(id);
    if (!s) damaged("FAT sector outside the file");
    for (uint32_t i = 0; i < perSector; ++i) fat_.push_back(u32(s + 4 * i));
  }

  const QByteArray dir = chain(fat_, u32(h + 0x30), UINT64_MAX, false);
  for (qsizetype off = 0; off + 128 <= dir.size(); off += 128) {
    const auto* e = reinterpret_cast<const uchar*>(dir.constData() + off);
    Entry en;
    const int nameBytes = std::min<int>(u16(e + 0x40), 64);
    for (int i = 0; i + 1 < nameBytes / 2; ++i) en.name += QChar(u16(e + 2 * i));
    en.type = e[0x42];
    en.left = u32(e + 0x44);
    en.right = u32(e + 0x48);
    en.child = u32(e + 0x4C);
    en.start = u32(e + 0x74);
    en.size = u32(e + 0x78);
    if (sectorSize_ == 4096) en.size |= static_cast<uint64_t>(u32(e + 0x7C)) << 32;
    entries_.push_back(en);
  }
  if (entries_.empty() || entries_[0].type != 5) damaged("no root entry");
  markRootChildren();
  // The mini FAT and the mini stream are read as far as their chains go: a header may count a
  // mini FAT sector it never wrote. A stream that needs a mini sector that is not there still
  // fails, when it is read.
  miniFat_.clear();
  const QByteArray mf =
      chain(fat_, u32(h + 0x3C), static_cast<uint64_t>(u32(h + 0x40)) * sectorSize_, false, true);
  for (qsizetype i = 0; i + 4 <= mf.size(); i += 4)
    miniFat_.push_back(u32(reinterpret_cast<const uchar*>(mf.constData() + i)));
  if (entries_[0].size > 0)
    miniStream_ = chain(fat_, entries_[0].start, entries_[0].size, false, true);
}

// The entries right under the root: the tree of siblings that the root's child starts. An
// embedded object is a storage of its own whose streams may have the names of a workbook's.
void ImpOle2File::markRootChildren() {
  std::vector<uint32_t> pending;
  if (entries_[0].child < entries_.size()) pending.push_back(entries_[0].child);
  std::vector<bool> seen(entries_.size(), false);
  while (!pending.empty()) {
    const uint32_t id = pending.back();
    pending.pop_back();
    if (id >= entries_.size() || seen[id]) continue;
    seen[id] = true;
    entries_[id].inRoot = true;
    pending.push_back(entries_[id].left);
    pending.push_back(entries_[id].right);
  }
}

const ImpOle2File::Entry* ImpOle2File::rootStream(const QString& name) const {
  for (const Entry& e : entries_)
    if (e.inRoot && e.type == 2 && e.name.compare(name, Qt::CaseInsensitive) == 0) return &e;
  return nullptr;
}

const uchar* ImpOle2File::sector(uint32_t id) const {
  uint32_t avail = 0;
  const uchar* s = sector(id, avail);
  return avail == sectorSize_ ? s : nullptr;
}

// A writer may leave out the unused end of the file's last sector: that sector is then given
// with the bytes the file holds.
const uchar* ImpOle2File::sector(uint32_t id, uint32_t& avail) const {
  avail = 0;
  const uint64_t off = (static_cast<uint64_t>(id) + 1) * sectorSize_;
  if (id >= kEndOfChain - 16 || off >= static_cast<uint64_t>(data_.size())) return nullptr;
  avail = static_cast<uint32_t>(
      std::min<uint64_t>(sectorSize_, static_cast<uint64_t>(data_.size()) - off));
  return reinterpret_cast<const uchar*>(data_.constData()) + off;
}

QByteArray ImpOle2File::chain(const std::vector<uint32_t>& table, uint32_t start, uint64_t size,
                              bool mini, bool lenient) const {
  QByteArray out;
  const uint32_t unit = mini ? miniSectorSize_ : sectorSize_;
  const uint64_t limit = std::min<uint64_t>(size, static_cast<uint64_t>(data_.size()) + unit);
  uint32_t id = start;
  for (uint64_t guard = 0; id != kEndOfChain && static_cast<uint64_t>(out.size()) < limit;
       ++guard) {
    if (id == kFree || id >= table.size() || guard > table.size()) {
      if (size == UINT64_MAX && id == kFree) break;
      damaged(mini ? "broken mini sector chain" : "broken sector chain");
    }
    const uint64_t needed = std::min<uint64_t>(unit, size - static_cast<uint64_t>(out.size()));
    if (mini) {
      // The mini stream ends where the file does when its last sector is cut short: its last
      // mini sector then gives the bytes it holds, which must be those the stream needs.
      const uint64_t off = static_cast<uint64_t>(id) * unit;
      const uint64_t held = std::min<uint64_t>(
          unit, off < static_cast<uint64_t>(miniStream_.size()) ? miniStream_.size() - off : 0);
      if (held < needed) damaged("mini sector outside the mini stream");
      out.append(miniStream_.constData() + off, static_cast<qsizetype>(held));
    } else {
      uint32_t avail = 0;
      const uchar* s = sector(id, avail);
      if (!s) damaged("sector outside the file");
      out.append(reinterpret_cast<const char*>(s), avail);
      // A short sector can only be the file's last: the stream must end within it, or, read
      // leniently (the mini stream), ends there.
      if (avail < needed) {
        if (!lenient) damaged("sector outside the file");
        break;
      }
    }
    id = table[id];
  }
  if (size != UINT64_MAX && static_cast<uint64_t>(out.size()) < size) {
    if (!lenient) damaged("stream shorter than its size");
    return out;  // what the chain holds
  }
  if (size != UINT64_MAX) out.truncate(static_cast<qsizetype>(size));
  return out;
}

bool ImpOle2File::readStream(const QString& name, QByteArray& out) const {
  const Entry* e = rootStream(name);
  if (!e) return false;
  if (e->size > static_cast<uint64_t>(data_.size())) damaged("stream larger than the file");
  const bool mini = e->size < miniCutoff_;
  out = chain(mini ? miniFat_ : fat_, e->start, e->size, mini);
  return true;
}

bool ImpOle2File::hasStream(const QString& name) const {
  return rootStream(name) != nullptr;
}
