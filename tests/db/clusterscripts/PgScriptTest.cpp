// scripts/pg starts its cluster even when the port it found free is taken before the server
// binds it, as happens when several clusters start at once.
#include "AppTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString readTrimmed(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// Holds a loopback port bound without listening: a port check by connecting sees it free, a
// server cannot bind it.
class BoundPort {
 public:
  BoundPort() {
    for (int p = 55432; p <= 55532 && port_ == 0; ++p) {
      const int s = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(p));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        fd_ = s;
        port_ = p;
      } else {
        ::close(s);
      }
    }
  }
  ~BoundPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  BoundPort(const BoundPort&) = delete;
  BoundPort& operator=(const BoundPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(PgScript, APortTakenBeforeTheServerBindsItGivesWayToTheNextFreeOne) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);  // reachable by postgres
  const QString dir = tmp.filePath("pg");
  const QString pg = testsupport::sourceDir() + "/scripts/pg";
  const BoundPort taken;
  ASSERT_NE(taken.port(), 0);
  QString out;
  const bool started = testsupport::runProgram(pg, {"start", dir}, &out);
  const int port = readTrimmed(dir + "/port").toInt();
  testsupport::runProgram(pg, {"stop", dir});
  ASSERT_TRUE(started) << out.toStdString();
  EXPECT_NE(port, taken.port());
  EXPECT_TRUE(out.contains("PostgreSQL running on 127.0.0.1:" + QString::number(port)))
      << out.toStdString();
}

}  // namespace
