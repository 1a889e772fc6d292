#include "AppTestSupport.h"
#include "TestSupport.h"
#include "db/zukPgConnect.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using testsupport::MessageRecorder;

namespace {
class SetupSsl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // CTest runs every case in a process of its own, side by side: each makes its own files.
    certDir = new QTemporaryDir(testsupport::binaryDir() + QStringLiteral("/certs-unit-XXXXXX"));
    certs = new testsupport::TestCertificates(
        testsupport::makeTestCertificates(certDir->path(), QStringLiteral("postgres")));
  }
  static void TearDownTestSuite() {
    delete certs;
    certs = nullptr;
    delete certDir;
    certDir = nullptr;
  }
  void SetUp() override {
    savedDir = PgConnect::CurrentDir();
    PgConnect::CurrentDir() = certs->dir + QLatin1Char('/');
  }
  void TearDown() override { PgConnect::CurrentDir() = savedDir; }

  // Parses the arguments and prepares TLS, answering prompts from `answers`.
  void setup(const QStringList& args, QStringList answers = {}) {
    PgConnectSettings = ConnectionSettings{};
    conn = std::make_unique<PgConnect>();
    conn->setAskPassword([this, answers](const QString& caption, const QString& prompt) mutable {
      EXPECT_EQ(caption, "Déchiffrer votre clé privée");
      EXPECT_EQ(prompt, "Entrez le mot de passe de votre clé privée");
      ++prompts;
      return answers.isEmpty() ? QString() : answers.takeFirst();
    });
    conn->ParseCommandLine(args);
    conn->SetupSSL();
  }

  static testsupport::TestCertificates* certs;
  static QTemporaryDir* certDir;
  QString savedDir;
  std::unique_ptr<PgConnect> conn;
  int prompts = 0;
};
testsupport::TestCertificates* SetupSsl::certs = nullptr;
QTemporaryDir* SetupSsl::certDir = nullptr;

TEST_F(SetupSsl, WithoutCertificateOnlyAVerifyingModeLoadsTheCa) {
  // Without a mode libpq chooses (TLS when the server offers it); REQUIRE alone is libpq's
  // require: encrypted, the server unchecked. Neither is ever "disable".
  struct Case {
    QStringList args;
    const char* sslmode;  // the option handed to libpq, none when null
  } cases[] = {{{}, nullptr}, {{"sslmode=REQUIRE"}, "sslmode='require'"}};
  for (const Case& c : cases) {
    MessageRecorder rec;
    setup(c.args);
    EXPECT_FALSE(conn->usesTls());
    EXPECT_TRUE(conn->storage().cacert.isEmpty());
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_TRUE(conn->tlsRefusal().isEmpty());
    EXPECT_FALSE(conn->connectOptions().contains("disable"));
    if (c.sslmode)
      EXPECT_TRUE(conn->connectOptions().contains(c.sslmode))
          << conn->connectOptions().toStdString();
    else
      EXPECT_FALSE(conn->connectOptions().contains("sslmode"))
          << conn->connectOptions().toStdString();
  }
  MessageRecorder rec;
  setup({"sslmode=VERIFYCA"});
  EXPECT_TRUE(rec.messages.empty());
  EXPECT_TRUE(conn->usesTls());
  EXPECT_EQ(conn->connectionSslMode(), smVerifyCA);
  EXPECT_EQ(conn->storage().cacert, certs->caCrt());
  EXPECT_TRUE(conn->storage().clientcert.isEmpty());
  EXPECT_TRUE(conn->connectOptions().contains("sslmode='verify-ca'"));
  EXPECT_TRUE(conn->connectOptions().contains("sslrootcert='" + certs->caCrt() + "'"));
}

TEST_F(SetupSsl, RelativePathsStartAtTheCurrentFolder) {
  MessageRecorder rec;
  setup({"sslmode=PREFER", "root=nothere.crt"});
  EXPECT_EQ(rec.texts(),
            QStringList{"Certificat de la CA non trouvé : " + certs->dir + "/nothere.crt"});
  EXPECT_FALSE(conn->usesTls());
  MessageRecorder rec2;
  setup({"sslmode=PREFER", "root=/nonexistent/ca.crt"});
  EXPECT_EQ(rec2.texts(), QStringList{"Certificat de la CA non trouvé : /nonexistent/ca.crt"});
}

TEST_F(SetupSsl, MissingFilesGiveTheirMessagesAndNoTls) {
  struct Case {
    QStringList args;
    QString message;
  } cases[] = {
      {{"ssl=client", "root=/nonexistent/ca.crt"},
       "Certificat de la CA non trouvé : /nonexistent/ca.crt"},
      {{"ssl=nobody"}, "Certificat personnel non trouvé : " + certs->dir + "/nobody.crt"},
  };
  for (const Case& c : cases) {
    MessageRecorder rec;
    setup(c.args);
    EXPECT_EQ(rec.texts(), QStringList{c.message});
    EXPECT_TRUE(PgConnectSettings.SslPrefix.isEmpty());
    EXPECT_FALSE(conn->usesTls());
  }
  // A certificate without its key.
  QFile::copy(certs->plainPrefix() + ".crt", certs->dir + "/keyless.crt");
  MessageRecorder rec;
  setup({"ssl=keyless", "sslmode=VERIFYCA"});
  EXPECT_EQ(rec.texts(), QStringList{"Clé privée \"" + certs->dir + "/keyless.key\" non trouvée"});
  EXPECT_TRUE(PgConnectSettings.SslPrefix.isEmpty());
  EXPECT_FALSE(conn->usesTls());
  EXPECT_EQ(prompts, 0);
}

TEST_F(SetupSsl, PlainKeyLoadsWithoutPrompt) {
  MessageRecorder rec;
  setup({"ssl=plain", "sslmode=VERIFYFULL"});
  EXPECT_TRUE(rec.messages.empty());
  EXPECT_EQ(prompts, 0);
  EXPECT_TRUE(conn->usesTls());
  EXPECT_EQ(conn->connectionSslMode(), smVerifyFull);
  EXPECT_EQ(conn->storage().clientcert, certs->plainPrefix() + ".crt");
  EXPECT_EQ(conn->storage().clientkey, certs->plainPrefix() + ".key");
}

TEST_F(SetupSsl, EncryptedKeyPromptsUntilTheRightPhraseOrAnEmptyAnswer) {
  {
    MessageRecorder rec;
    setup({"ssl=client", "sslmode=VERIFYCA"}, {"wrong", "also wrong", certs->passPhrase});
    EXPECT_EQ(prompts, 3);
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_TRUE(conn->usesTls());
    EXPECT_EQ(conn->storage().clientcert, certs->clientPrefix() + ".crt");
    // The phrase reaches libpq through its hook only: never among the options.
    EXPECT_FALSE(conn->connectOptions().contains(certs->passPhrase));
    EXPECT_FALSE(conn->connectOptions().contains("sslpassword"));
  }
  prompts = 0;
  {
    // Giving up the phrase when the mode needs TLS refuses the connection, and says why.
    MessageRecorder rec;
    setup({"ssl=client", "sslmode=VERIFYCA"}, {"wrong", ""});
    EXPECT_EQ(prompts, 2);
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_FALSE(conn->usesTls());
    EXPECT_TRUE(conn->storage().clientcert.isEmpty());
    EXPECT_EQ(conn->tlsRefusal(), "la clé privée « " + certs->clientPrefix() +
                                      ".key » n'a pas été déchiffrée, faute de son mot de passe");
  }
  prompts = 0;
  {
    // Without a mode the connection goes on without the certificate, and the user is told so.
    MessageRecorder rec;
    setup({"ssl=client"}, {""});
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(
        rec.texts(),
        QStringList{"Clé privée \"" + certs->clientPrefix() +
                    ".key\" non déchiffrée : la connexion se fait sans certificat personnel"});
    EXPECT_FALSE(conn->usesTls());
    EXPECT_TRUE(conn->tlsRefusal().isEmpty());
  }
}

TEST_F(SetupSsl, AKeyThatIsNotTheCertificatesNeverLoads) {
  const QString prefix = certs->dir + "/mismatch";
  QFile::remove(prefix + ".crt");
  QFile::remove(prefix + ".key");
  QFile::copy(certs->clientPrefix() + ".crt", prefix + ".crt");
  QFile::copy(certs->plainPrefix() + ".key", prefix + ".key");
  QFile::setPermissions(prefix + ".key", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  MessageRecorder rec;
  setup({"ssl=" + prefix}, {"anything"});
  EXPECT_EQ(prompts, 2);
  EXPECT_FALSE(conn->usesTls());
  EXPECT_EQ(rec.texts(),
            QStringList{"Clé privée \"" + prefix +
                        ".key\" non déchiffrée : la connexion se fait sans certificat personnel"});
}

TEST_F(SetupSsl, KeyReadableByOthersAndPathsWithSemicolonsAreRefusedClearly) {
  const QString prefix = certs->dir + "/open";
  QFile::remove(prefix + ".crt");
  QFile::remove(prefix + ".key");
  QFile::copy(certs->plainPrefix() + ".crt", prefix + ".crt");
  QFile::copy(certs->plainPrefix() + ".key", prefix + ".key");
  QFile::setPermissions(prefix + ".key", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ReadOther | QFileDevice::WriteOther);
  {
    MessageRecorder rec;
    setup({"ssl=open"});
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_TRUE(rec.texts()[0].startsWith("Erreur: ")) << rec.texts()[0].toStdString();
    EXPECT_TRUE(rec.texts()[0].contains("0600"));
    EXPECT_FALSE(conn->usesTls());
  }
  const QString odd = certs->dir + "/semi;colon";
  QDir().mkpath(odd);
  QFile::remove(odd + "/ca.crt");
  QFile::copy(certs->caCrt(), odd + "/ca.crt");
  MessageRecorder rec;
  setup({"sslmode=VERIFYCA", "root=" + odd + "/ca.crt"});
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_TRUE(rec.texts()[0].startsWith("Erreur: "));
  EXPECT_FALSE(conn->usesTls());
}

TEST_F(SetupSsl, RevocationListIsUsedUnlessNocrl) {
  const QString crl = certs->dir + "/rootca.crl";
  QFile f(crl);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  setup({"sslmode=VERIFYCA"});
  EXPECT_TRUE(conn->connectOptions().contains("sslcrl='" + crl + "'"));
  setup({"sslmode=VERIFYCA", "nocrl"});
  EXPECT_TRUE(conn->disableCrlValidation());
  EXPECT_FALSE(conn->connectOptions().contains("sslcrl"));
  QFile::remove(crl);
}
}  // namespace
