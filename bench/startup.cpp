// Start-up: the program from its first line to its main window's first frame, on a base whose
// schema is already complete (the start of every day), beside a bare Qt window that connects and
// checks one table (bench_bare_window, built beside this program). Each is a whole process; the
// two run in turn, pair after pair, so that a busy moment of the machine weighs on both alike.
//
//   bench_startup                    BENCH_RUNS pairs (default 11)
//
// Without a display, an Xvfb server of the benchmark's own is started when Xvfb is installed
// (Qt's offscreen platform otherwise, which never waits for a display). The server is the test
// run's cluster when VORNEL_PG_DIR names one, else a private cluster started (and stopped) with
// scripts/pg. Prints "name: value unit" lines: each side's median and the median of the pairs'
// ratios.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BenchSupport.h"
#include "FirstFrame.h"
#include "common/FrenchLocale.h"
#include "common/Messages.h"
#include "db/zukPgConnect.h"
#include "shell/Main.h"
#include "shell/Startup.h"

namespace {

using bench::median;
using bench::print;

// The program as main.cpp starts it, with its own arguments after "--program", ended once its
// main window has drawn its first frame.
int programMain(int argc, char** argv) {
  const QStringList passwords = hidePasswordArguments(argc, argv);
  QApplication app(argc, argv);
  installFrenchLocale(app);
  QStringList arguments = withHiddenPasswords(QApplication::arguments(), passwords);
  arguments = arguments.mid(2);
  int messages = 0;
  setMessageHook([&](MessageKind, const QString& text) {
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
    ++messages;
    return true;
  });
  const bench::QuitAtFirstFrame quit([](const QWidget* w) { return w == FMain; });
  const int code = runVornel(app, arguments);
  // A start that showed a message is not the start being measured.
  return messages ? 1 : code;
}

// An X server of the benchmark's own, when none is given and Xvfb is installed.
class ScreenServer {
 public:
  ScreenServer() {
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
      name_ = qEnvironmentVariable("DISPLAY");
      return;
    }
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) return;
    // The server writes the display number it took on the descriptor it is given.
    xvfb_.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1920x1080x24"});
    if (!xvfb_.waitForStarted() || !xvfb_.waitForReadyRead(10000)) return;
    name_ = QLatin1Char(':') + QString::fromLatin1(xvfb_.readLine()).trimmed();
  }
  ~ScreenServer() {
    if (xvfb_.state() == QProcess::NotRunning) return;
    xvfb_.terminate();
    xvfb_.waitForFinished(5000);
  }
  ScreenServer(const ScreenServer&) = delete;
  ScreenServer& operator=(const ScreenServer&) = delete;

  // The children's display settings: an X display when there is one, else offscreen.
  void setUp(QProcessEnvironment& env) const {
    if (name_.isEmpty()) {
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
      return;
    }
    env.insert(QStringLiteral("DISPLAY"), name_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  }
  QString description() const { return name_.isEmpty() ? QStringLiteral("offscreen") : name_; }

 private:
  QProcess xvfb_;
  QString name_;
};

// The wall time of one whole process, or a negative number when it failed.
double timed(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer t;
  t.start();
  p.start(program, args);
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "%s failed (%d)\n", qPrintable(program), p.exitCode());
    return -1;
  }
  return t.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--program") == 0) return programMain(argc, argv);

  QCoreApplication app(argc, argv);
  const int runs = bench::runs(11);
  QTemporaryDir tmp;
  const bench::Server server(tmp);
  const QString dbName = QStringLiteral("vornel_bench_startup");
  if (!server.started() || !server.freshDatabase(dbName)) return 1;
  const ScreenServer display;

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  display.setUp(env);
  // The program's settings (its skin) and the toolkit's runtime folder, the same at every start.
  QDir(tmp.path()).mkpath(QStringLiteral("config"));
  QDir(tmp.path()).mkpath(QStringLiteral("runtime"));
  QFile::setPermissions(tmp.filePath(QStringLiteral("runtime")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.filePath(QStringLiteral("runtime")));

  const QString self = QCoreApplication::applicationFilePath();
  const QString bare =
      QCoreApplication::applicationDirPath() + QStringLiteral("/bench_bare_window");
  const QStringList programArgs = {"--program", "srv=127.0.0.1", "port=" + server.port(),
                                   "db=" + dbName};
  const QStringList bareArgs = {"127.0.0.1", server.port(), dbName, "postgres"};
  // The first start creates the schema; it and a start of the bare window are not counted.
  if (timed(self, programArgs, env) < 0 || timed(bare, bareArgs, env) < 0) return 1;

  std::vector<double> program, window, ratio;
  for (int i = 0; i < runs; ++i) {
    const double a = timed(self, programArgs, env);
    const double b = timed(bare, bareArgs, env);
    if (a < 0 || b < 0) return 1;
    program.push_back(a);
    window.push_back(b);
    ratio.push_back(a / b);
  }
  std::fprintf(stderr, "startup measured on %s\n", qPrintable(display.description()));
  print("startup_runs", runs, "pairs");
  print("startup_program", median(program), "s");
  print("startup_bare_window", median(window), "s");
  print("startup_vs_bare_window", median(ratio), "x");
  return 0;
}
