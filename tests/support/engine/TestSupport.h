#pragma once
// Helpers shared by the test programs.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace testsupport {
// Reproducible random texts for tables of generated cases.
class RandomText {
 public:
  explicit RandomText(uint32_t seed) : seed_(seed) {}
  uint32_t next() { return (seed_ = seed_ * 1103515245u + 12345u) >> 16; }
  // A text of 0 to maxLength - 1 characters drawn from alphabet.
  QString text(const QString& alphabet, int maxLength) {
    QString t;
    const int len = static_cast<int>(next() % static_cast<uint32_t>(maxLength));
    for (int i = 0; i < len; ++i) t += alphabet[static_cast<int>(next() % alphabet.size())];
    return t;
  }

 private:
  uint32_t seed_;
};

// Folder of the source tree (VORNEL_SOURCE_DIR, set by CTest).
QString sourceDir();
// Folder of the build tree (VORNEL_BINARY_DIR, set by CTest).
QString binaryDir();

// Runs a program to its end; true when it exits with 0. Its output goes to `output` when given;
// a program that could not start leaves there the reason. It is given all the time it needs:
// CTest's timeout of the test bounds the wait, so a slow machine does not fail a checker.
bool runProgram(const QString& program, const QStringList& args, QString* output = nullptr);
}  // namespace testsupport
