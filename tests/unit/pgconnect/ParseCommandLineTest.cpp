#include "AppTestSupport.h"
#include "db/zukPgConnect.h"

#include <gtest/gtest.h>

using testsupport::MessageRecorder;

namespace {
ConnectionSettings parse(const QStringList& args, MessageRecorder* rec = nullptr) {
  PgConnectSettings = ConnectionSettings{};
  PgConnectSettings.SslMode = smVerifyFull;  // the parser itself resets them
  PgConnectSettings.SslModeGiven = true;
  PgConnectSettings.NoCrl = true;
  PgConnect c;
  std::unique_ptr<MessageRecorder> own;
  if (!rec) own = std::make_unique<MessageRecorder>();
  c.ParseCommandLine(args);
  EXPECT_EQ(c.disableCrlValidation(), PgConnectSettings.NoCrl);
  return PgConnectSettings;
}

TEST(ParseCommandLine, PrefixesAreCaseInsensitiveAndValuesKeepTheirCase) {
  const auto s =
      parse({"DB=Test", "Srv=Db.Example", "USER=j.dupont", "Port=6543", "owner=Mon\"Rôle",
             "pwd=P;w d", "schema=Ventes", "ssl=certs/moi", "root=/etc/ca.crt"});
  EXPECT_EQ(s.Database, "Test");
  EXPECT_EQ(s.Server, "Db.Example");
  EXPECT_EQ(s.User, "jdupont");
  EXPECT_EQ(s.Port, 6543);
  EXPECT_EQ(s.Owner, "Mon\"Rôle");
  EXPECT_EQ(s.Password, "P;w d");
  EXPECT_EQ(s.Schema, "Ventes");
  EXPECT_EQ(s.SslPrefix, "certs/moi");
  EXPECT_EQ(s.RootCA, "/etc/ca.crt");
  EXPECT_EQ(s.SslMode, smRequire);
  EXPECT_FALSE(s.NoCrl);
}

TEST(ParseCommandLine, SslModesAndTheirOutOfTableValues) {
  // Whether a mode was named counts too: without one libpq chooses, whatever the default number.
  struct Case {
    QStringList args;
    int mode;
    bool given;
  } cases[] = {
      {{}, smRequire, false},
      {{"SSLMODE=prefer"}, smPrefer, true},
      {{"sslmode=ALLOW"}, smAllow, true},
      {{"sslmode=verifyca"}, smVerifyCA, true},
      {{"sslmode=VerifyFull"}, smVerifyFull, true},
      {{"sslmode=disable"}, smRequire, false},
      {{"sslmode=verify-ca"}, smRequire, false},
      {{"sslmode=PREFER", "sslmode=bogus"}, smPrefer, true},
      {{"sslmode=PREFER", "sslmode=REQUIRE"}, smRequire, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const ConnectionSettings s = parse(c.args);
    EXPECT_EQ(s.SslMode, c.mode);
    EXPECT_EQ(s.SslModeGiven, c.given);
  }
}

TEST(ParseCommandLine, OddArguments) {
  auto s = parse({"nocrlfoo", "port=abc", "backup=x_%DATE%", "whatever", "db=a", "db=b"});
  EXPECT_TRUE(s.NoCrl);
  EXPECT_EQ(s.Port, 0);
  EXPECT_EQ(s.Database, "b");
  EXPECT_TRUE(s.SslPrefix.isEmpty());
  // "ssl=" and "sslmode=" do not take each other's arguments.
  s = parse({"ssl=me", "sslmode=VERIFYCA"});
  EXPECT_EQ(s.SslPrefix, "me");
  EXPECT_EQ(s.SslMode, smVerifyCA);
}

TEST(ParseCommandLine, HelpIsShownAndParsingGoesOn) {
  for (const QString& help :
       {QStringLiteral("/?"), QStringLiteral("/HELP"), QStringLiteral("/help")}) {
    MessageRecorder rec;
    const auto s = parse({"db=first", help, "db=after"}, &rec);
    ASSERT_EQ(rec.messages.size(), 1u) << help.toStdString();
    EXPECT_EQ(rec.messages[0].second, pgHelpText());
    EXPECT_EQ(s.Database, "after");
  }
  const QString help = pgHelpText();
  EXPECT_TRUE(help.startsWith("db=<Database name>\r\nsrv=<Server name or address>\r\n"));
  EXPECT_TRUE(help.endsWith("sslmode=VERIFYCA|REQUIRE|PREFER|ALLOW|VERIFYFULL\r\nnocrl\r\n"));
  EXPECT_EQ(help.count("\r\n"), 11);
  MessageRecorder rec;
  parse({"/?x", "help"}, &rec);
  EXPECT_TRUE(rec.messages.empty());
}

TEST(HidePasswordArguments, OnlyThePasswordsValueIsBlankedAndGoesBackToItsArgument) {
  // The arguments as the system lays them out for a process: one run of bytes, each argument
  // ended by a NUL, which is what its command line shows.
  const std::vector<QByteArray> given = {"vornel", "db=x",   "pwd=s3cr;t", "PWD=Autre",  "Pwd=",
                                         "pwdx=k", "xpwd=k", "db=pwd=k",   "pwd=dernier"};
  const std::vector<QByteArray> shown = {"vornel",
                                         "db=x",
                                         "pwd=" + QByteArray(6, '\0'),
                                         "PWD=" + QByteArray(5, '\0'),
                                         "Pwd=",
                                         "pwdx=k",
                                         "xpwd=k",
                                         "db=pwd=k",
                                         "pwd=" + QByteArray(7, '\0')};
  QByteArray memory;
  for (const QByteArray& a : given) memory += a + '\0';
  std::vector<char*> argv;
  for (qsizetype at = 0; at < memory.size(); at += qstrlen(memory.constData() + at) + 1)
    argv.push_back(memory.data() + at);
  const QStringList passwords = hidePasswordArguments(int(argv.size()), argv.data());
  // What the toolkit reads afterwards: the blanked memory.
  QStringList read;
  for (size_t i = 1; i < argv.size(); ++i) read << QString::fromLocal8Bit(argv[i]);

  QByteArray expected;
  for (const QByteArray& a : shown) expected += a + '\0';
  EXPECT_EQ(memory.size(), expected.size());
  EXPECT_EQ(memory, expected);
  EXPECT_FALSE(memory.contains("s3cr") || memory.contains("Autre") || memory.contains("dernier"));
  EXPECT_EQ(passwords, (QStringList{"s3cr;t", "Autre", "", "dernier"}));
  // Each value goes back to its own argument: the connection takes the last one given.
  EXPECT_EQ(parse(withHiddenPasswords(read, passwords)).Password, "dernier");
  EXPECT_EQ(withHiddenPasswords(read, passwords).mid(1, 3),
            (QStringList{"pwd=s3cr;t", "PWD=Autre", "Pwd="}));
}
}  // namespace
