#include "AppCheckRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <cstdio>
#include <cstring>

#include "ImpException.h"
#include "ImpTypes.h"
#include "JsonLines.h"
#include "common/Messages.h"
#include "db/Datamodule.h"
#include "db/PgNative.h"
#include "db/SqlError.h"

#include <libpq-fe.h>

namespace appcheck {

using jsonlines::jsonString;
using jsonlines::printLine;

void say(const char* key, const QString& text) {
  printLine(QStringLiteral("{\"%1\":%2}").arg(QLatin1String(key), jsonString(text)));
}

int toInt(const QString& text) {
  bool ok = false;
  const int n = text.toInt(&ok);
  if (!ok) throw UsageError{};
  return n;
}

QStringList absoluteFirst(QStringList args) {
  if (!args.isEmpty()) args[0] = QFileInfo(args[0]).absoluteFilePath();
  return args;
}

QSqlDatabase Session::db() const {
  return dm.PgConnection1();
}

namespace {

constexpr char kStart[] = "start";
constexpr char kThen[] = "--then";

// The program asks for the key's pass phrase in a dialog: here the question is printed and the
// answer read from standard input, one line; no line (or an empty one) answers as "Annuler" does.
QString askOnStandardInput(const QString&, const QString& prompt) {
  say("askpassword", prompt);
  char line[1024];
  if (!std::fgets(line, sizeof line, stdin)) return {};
  QString answer = QString::fromLocal8Bit(line);
  while (answer.endsWith(QLatin1Char('\n')) || answer.endsWith(QLatin1Char('\r'))) answer.chop(1);
  std::memset(line, 0, sizeof line);
  return answer;
}

// The program's start-up with these arguments in place of its command line.
int start(Session& session, const QStringList& args) {
  TDM& dm = session.dm;
  dm.onInfo = [](const QString& line) { say("splash", line); };
  dm.pgConnect().setAskPassword(askOnStandardInput);
  dm.DataModuleCreate(args);
  if (pg_conn* conn = pgNativeHandle(session.db()))
    say("tls", PQsslInUse(conn) ? QStringLiteral("true") : QStringLiteral("false"));
  // The program ends here: what follows on the command line would never run.
  if (dm.terminateRequested()) throw MessageError(QStringLiteral("le programme se termine"));
  return 0;
}

double seconds(const QString& text) {
  bool ok = false;
  const double s = text.toDouble(&ok);
  if (!ok || s < 0) throw UsageError{};
  return s;
}

int sleepCommand(Session&, const QStringList& args) {
  if (args.size() != 1) throw UsageError{};
  QThread::msleep(static_cast<unsigned long>(seconds(args[0]) * 1000));
  return 0;
}

int waitFile(Session&, const QStringList& args) {
  if (args.size() != 1) throw UsageError{};
  while (!QFileInfo::exists(args[0])) QThread::msleep(20);
  return 0;
}

int touch(Session&, const QStringList& args) {
  if (args.size() != 1) throw UsageError{};
  QFile file(args[0]);
  if (!file.open(QIODevice::Append))
    throw MessageError(args[0] + QStringLiteral(" : ") + file.errorString());
  return 0;
}

// One statement on the program's connection; the first column of every row it returns.
int sql(Session& session, const QStringList& args) {
  if (args.size() != 1) throw UsageError{};
  QSqlQuery q(session.db());
  q.setForwardOnly(true);
  if (!q.exec(args[0])) throwSqlError(q.lastError());
  while (q.next()) {
    const QVariant v = q.value(0);
    printLine(QStringLiteral("{\"sqlrow\":%1}")
                  .arg(v.isNull() ? QStringLiteral("null") : jsonString(v.toString())));
  }
  return 0;
}

QString usageText(const std::vector<Command>& commands) {
  QString text = QStringLiteral(
      "usage: appcheck --db CONNINFO [--filters DIR] COMMAND [ARGS...] [--then COMMAND "
      "[ARGS...]]...\n"
      "       appcheck [--filters DIR] start ARG... [--then COMMAND [ARGS...]]...\n"
      "The commands run in their order, in one process, on one connection opened as the program\n"
      "opens it (CONNINFO is a libpq connection string). A command that fails prints\n"
      "{\"error\":...} and the next one runs; the exit status is then 1.\n");
  constexpr int kHelpColumn = 22;
  for (const Command& c : commands) {
    const QString name = QLatin1String(c.name);
    const QStringList args = QString::fromUtf8(c.args).split(QLatin1Char('\n'));
    QString line = QStringLiteral("  ") + name;
    for (qsizetype i = 0; i < args.size(); ++i) {
      if (i > 0) {
        text += line + QLatin1Char('\n');
        line = QString(3 + name.size(), QLatin1Char(' '));
      }
      if (!args[i].isEmpty()) line += QLatin1Char(' ') + args[i];
    }
    if (line.size() >= kHelpColumn) {
      text += line + QLatin1Char('\n');
      line.clear();
    }
    const QStringList help = QString::fromUtf8(c.help).split(QLatin1Char('\n'));
    for (const QString& h : help) {
      text += line.leftJustified(kHelpColumn) + h + QLatin1Char('\n');
      line.clear();
    }
  }
  return text;
}

const Command* findCommand(const std::vector<Command>& commands, const QString& name) {
  for (const Command& c : commands)
    if (name == QLatin1String(c.name)) return &c;
  return nullptr;
}

struct Step {
  const Command* command;
  QStringList args;
};

struct Run {
  QString conninfo;
  QString filters = QDir::currentPath();
  std::vector<Step> steps;
};

// False on a usage error.
bool parse(QStringList args, const std::vector<Command>& commands, Run& run) {
  while (args.size() >= 2 && args[0].startsWith(QLatin1String("--"))) {
    if (args[0] == QLatin1String("--db"))
      run.conninfo = args[1];
    else if (args[0] == QLatin1String("--filters"))
      run.filters = QFileInfo(args[1]).absoluteFilePath();
    else
      break;
    args = args.mid(2);
  }
  while (!args.isEmpty()) {
    qsizetype end = args.indexOf(QLatin1String(kThen));
    const bool more = end >= 0;
    if (!more) end = args.size();
    const Command* command = end > 0 ? findCommand(commands, args[0]) : nullptr;
    if (!command) return false;
    QStringList own = args.mid(1, end - 1);
    if (command->absolute) own = command->absolute(own);
    run.steps.push_back({command, own});
    args = more ? args.mid(end + 1) : QStringList();
    if (more && args.isEmpty()) return false;  // "--then" and nothing after it
  }
  if (run.steps.empty()) return false;
  // The start makes the connection: it comes first, alone, and never beside --db.
  const bool starts = run.steps.front().command->name == std::string_view(kStart);
  for (size_t i = 1; i < run.steps.size(); ++i)
    if (run.steps[i].command->name == std::string_view(kStart)) return false;
  return starts ? run.conninfo.isEmpty() : !run.conninfo.isEmpty();
}

}  // namespace

std::vector<Command> sessionCommands() {
  return {
      {kStart, "ARG...",
       "the program's start-up with these command-line arguments (connection,\n"
       "TLS, schema steps), in place of --db: its messages, then\n"
       "{\"tls\":\"true\"|\"false\"} once connected; a pass phrase it asks for is\n"
       "read from a line of standard input (none, or an empty one, cancels)",
       start},
      {"sleep", "SECONDS", "waits that long", sleepCommand},
      {"waitfile", "PATH", "waits until the file exists", waitFile, absoluteFirst},
      {"touch", "PATH", "makes the file (an existing one is left as it is)", touch, absoluteFirst},
      {"sql", "STATEMENT", "runs it: {\"sqlrow\":\"...\"} per row it returns, its first column",
       sql},
  };
}

int runAppCheck(const QStringList& arguments, const std::vector<Command>& commands) {
  Run run;
  if (!parse(arguments, commands, run)) {
    std::fputs(usageText(commands).toUtf8().constData(), stderr);
    return kExitUsage;
  }
  setMessageHook([](MessageKind, const QString& text) {
    say("messagebox", text);
    return true;
  });
  setImpMessageBoxHook([](const QString& text) { say("messagebox", text); });

  int status = 0;
  TDM dm;
  DM = &dm;
  Session session{dm};
  if (!run.conninfo.isEmpty()) {
    QString error;
    if (!dm.ConnectWith(run.conninfo, error)) {
      say("error", error);
      DM = nullptr;
      return kExitError;
    }
    // The schema steps switch to the owner role and back: here both are the user who connected.
    QSqlQuery q(session.db());
    if (q.exec(QStringLiteral("SELECT current_user")) && q.next())
      PgConnectSettings.User = PgConnectSettings.Owner = q.value(0).toString();
  }
  QDir::setCurrent(run.filters);
  for (const Step& step : run.steps) {
    try {
      if (step.command->run(session, step.args) != 0) status = kExitError;
    } catch (const UsageError&) {
      std::fputs(usageText(commands).toUtf8().constData(), stderr);
      status = kExitUsage;
      break;
    } catch (const std::exception& e) {
      say("error", exceptionText(e));
      status = kExitError;
      // Without a connection nothing after the start can run.
      if (step.command->name == std::string_view(kStart)) break;
    }
  }
  DM = nullptr;
  return status;
}

}  // namespace appcheck
