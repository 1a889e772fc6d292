#pragma once
// What the whole-run benchmarks share: the source folder, child programs, "name: value unit"
// lines, and a PostgreSQL server with a fresh database to measure against.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

inline QString sourceDir() {
  const QString env = qEnvironmentVariable("VORNEL_SOURCE_DIR");
  if (!env.isEmpty()) return env;
  return QStringLiteral(VORNEL_DEFAULT_SOURCE_DIR);
}

inline QString readTrimmed(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

inline bool run(const QString& program, const QStringList& args, QString* out = nullptr) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForFinished(600000)) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(p.errorString()));
    return false;
  }
  const QString text = QString::fromUtf8(p.readAll());
  if (out) *out = text;
  if (p.exitCode() != 0)
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), qPrintable(text));
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The middle of the figures (the mean of the two middle ones for an even count), 0 for none.
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// How many times a benchmark repeats its measure: BENCH_RUNS, else `byDefault`.
inline int runs(int byDefault) {
  return qEnvironmentVariableIsSet("BENCH_RUNS")
             ? std::max(1, qEnvironmentVariableIntValue("BENCH_RUNS"))
             : byDefault;
}

inline void print(const char* name, double value, const char* unit) {
  std::printf("%s: %.3f %s\n", name, value, unit);
  std::fflush(stdout);
}

// The test run's cluster when VORNEL_PG_DIR names one, else a private cluster in `tmp`, started
// here and stopped when this object goes.
class Server {
 public:
  explicit Server(const QTemporaryDir& tmp) : dir_(qEnvironmentVariable("VORNEL_PG_DIR")) {
    own_ = dir_.isEmpty();
    if (own_) {
      // The server's own user (when run as root) must reach its folder.
      QFile::setPermissions(tmp.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                            QFileDevice::ExeGroup);
      dir_ = tmp.filePath(QStringLiteral("pg"));
      started_ = run(sourceDir() + QStringLiteral("/scripts/pg"), {"fresh", dir_});
    } else {
      started_ = true;
    }
    port_ = readTrimmed(dir_ + QStringLiteral("/port"));
    qputenv("PGPASSWORD", readTrimmed(dir_ + QStringLiteral("/password")).toUtf8());
  }
  ~Server() {
    if (own_ && started_) run(sourceDir() + QStringLiteral("/scripts/pg"), {"stop", dir_});
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  bool started() const { return started_; }
  const QString& port() const { return port_; }
  QStringList psql() const {
    return {"-h", "127.0.0.1", "-p", port_, "-U", "postgres", "-v", "ON_ERROR_STOP=1", "-q"};
  }
  // Drops and creates the database `name` (a constant of the benchmark).
  bool freshDatabase(const QString& name) const {
    run(QStringLiteral("psql"),
        psql() + QStringList{"-d", "postgres", "-c",
                             QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name)});
    return run(QStringLiteral("psql"),
               psql() + QStringList{"-d", "postgres", "-c",
                                    QStringLiteral("CREATE DATABASE %1").arg(name)});
  }

 private:
  QString dir_;
  QString port_;
  bool own_ = false;
  bool started_ = false;
};

}  // namespace bench
