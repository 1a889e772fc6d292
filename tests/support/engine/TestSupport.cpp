#include "TestSupport.h"

#include <QProcess>
#include <QtGlobal>

namespace testsupport {
QString sourceDir() {
  return qEnvironmentVariable("VORNEL_SOURCE_DIR", QStringLiteral("."));
}
QString binaryDir() {
  return qEnvironmentVariable("VORNEL_BINARY_DIR", QStringLiteral("."));
}

bool runProgram(const QString& program, const QStringList& args, QString* output) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForStarted(-1)) {
    if (output) *output = QStringLiteral("%1 did not start: %2").arg(program, p.errorString());
    return false;
  }
  p.waitForFinished(-1);
  if (output) *output = QString::fromUtf8(p.readAll());
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
}  // namespace testsupport
