#pragma once
// Little-endian numbers read from the bytes of a compound file and of its BIFF records.
#include <QtEndian>
#include <QtGlobal>
#include <cstdint>
#include <cstring>

namespace impbytes {

inline uint16_t u16(const uchar* p) {
  return qFromLittleEndian<quint16>(p);
}

inline uint32_t u32(const uchar* p) {
  return qFromLittleEndian<quint32>(p);
}

inline double f64(const uchar* p) {
  const uint64_t bits = qFromLittleEndian<quint64>(p);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// An RK number: a 30-bit integer or the high 30 bits of a double, divided by 100 when its
// lowest bit says so.
inline double rkValue(uint32_t rk) {
  double v;
  if (rk & 2) {
    v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  return rk & 1 ? v / 100 : v;
}

}  // namespace impbytes
