// scripts/run as a user starts it, with the build steps stubbed out and the program replaced by
// a stand-in that records what it was started with: the private cluster it makes is the user's
// alone, writes durably and sorts the French way, and the program runs under the user's own umask.
#include "AppTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool writeScript(const QString& path, const QByteArray& text) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) return false;
  f.close();
  return ::chmod(QFile::encodeName(path).constData(), 0755) == 0;
}

mode_t modeOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

class RunScript : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    // As root the cluster runs as "postgres", which must reach the user's data folder.
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    root = tmp.filePath("vornel");
    home = tmp.filePath("home");
    data = home + "/.local/share/vornel/pg";
    for (const QString& d : {root + "/scripts", root + "/build", root + "/bin", home})
      ASSERT_TRUE(QDir().mkpath(d));
    const QString source = testsupport::sourceDir() + "/scripts/";
    for (const QString& script : {QStringLiteral("run"), QStringLiteral("pg")})
      ASSERT_TRUE(QFile::copy(source + script, root + "/scripts/" + script));
    ASSERT_TRUE(writeScript(root + "/scripts/install-deps", "#!/bin/sh\nexit 0\n"));
    ASSERT_TRUE(writeScript(root + "/bin/cmake", "#!/bin/sh\nexit 0\n"));
    ASSERT_TRUE(
        writeScript(root + "/build/vornel", "#!/bin/sh\n{ umask; echo \"$@\"; } > \"$0.seen\"\n"));
  }
  void TearDown() override { testsupport::runProgram(root + "/scripts/pg", {"stop", data}); }

  // Runs scripts/run under `mask` as the program's user would; its output.
  QString run(mode_t mask) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.remove("XDG_DATA_HOME");
    env.remove("PGPASSFILE");
    env.insert("PATH", root + "/bin:" + env.value("PATH"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    const mode_t previous = ::umask(mask);
    p.start(root + "/scripts/run", {"db=vornel"});
    ::umask(previous);
    const bool finished = p.waitForFinished(-1);
    const QString out = QString::fromUtf8(p.readAll());
    EXPECT_TRUE(finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        << out.toStdString();
    return out;
  }
  // What psql prints for `sql` on the cluster, as the user's password file lets it in.
  QString psql(const QString& port, const QString& sql) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PGPASSFILE", home + "/.pgpass");
    p.setProcessEnvironment(env);
    p.start("psql",
            {"-h", "127.0.0.1", "-p", port, "-U", "postgres", "-d", "postgres", "-w", "-tAc", sql});
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed() +
           QString::fromUtf8(p.readAllStandardError()).trimmed();
  }

  QTemporaryDir tmp;
  QString root, home, data;
};

TEST_F(RunScript, TheClusterIsPrivateDurableSortsTheFrenchWayAndTheProgramKeepsTheUsersMask) {
  // The second start finds the cluster running and changes nothing but the program's mask.
  struct Case {
    mode_t mask;
    const char* seen;
  };
  for (const Case& c : {Case{022, "0022"}, Case{002, "0002"}}) {
    SCOPED_TRACE(c.seen);
    const QString out = run(c.mask);
    ASSERT_FALSE(out.contains("closed to the postgres user")) << out.toStdString();
    const QStringList seen = readAll(root + "/build/vornel.seen").trimmed().split('\n');
    ASSERT_EQ(seen.size(), 2) << out.toStdString();
    EXPECT_EQ(seen[0], QString::fromUtf8(c.seen));
    const QString port = readAll(data + "/port").trimmed();
    EXPECT_EQ(seen[1], "srv=127.0.0.1 port=" + port + " user=postgres db=vornel");
    EXPECT_EQ(modeOf(data), 0700u);
    EXPECT_EQ(modeOf(data + "/password"), 0600u);
    EXPECT_EQ(modeOf(home + "/.pgpass"), 0600u);
    EXPECT_EQ(readAll(home + "/.pgpass"),
              "127.0.0.1:" + port + ":*:postgres:" + readAll(data + "/password").trimmed() + "\n");
    EXPECT_EQ(psql(port,
                   "SELECT datlocprovider::text || ':' || daticulocale FROM pg_database WHERE "
                   "datname = 'vornel'"),
              "i:fr-FR");
    // The user's data is written durably, unlike the scratch clusters of the tests.
    EXPECT_EQ(psql(port, "SHOW fsync"), "on");
    EXPECT_FALSE(out.contains("note:")) << out.toStdString();
  }
}

}  // namespace
