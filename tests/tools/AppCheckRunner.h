#pragma once
// The frame of appcheck: one process, one connection opened as the program opens it, and the
// commands of one command line run on it in their order. Each command is one entry of a table:
// its name, its usage, what it does and which of its arguments name files.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <vector>

class TDM;

namespace appcheck {

// A command's arguments do not fit it: the usage is printed and the run ends with status 2.
struct UsageError {};

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

// {"KEY":"TEXT"} on a line of its own.
void say(const char* key, const QString& text);
// A whole number argument (UsageError when it is none).
int toInt(const QString& text);

// What the commands of one run share.
struct Session {
  TDM& dm;
  // The connection every command uses: the program's own.
  QSqlDatabase db() const;
};

struct Command {
  const char* name;
  // Its arguments and what it does, as the usage text shows them ('\n' between lines).
  const char* args;
  const char* help;
  // Its exit status: 0 when it ran to its end; a failure that ends it raises (printed as
  // {"error":...}).
  int (*run)(Session& session, const QStringList& args);
  // The same arguments with the files they name made absolute, before the filters' folder
  // becomes the current one; none when no argument is a file.
  QStringList (*absolute)(QStringList args) = nullptr;
};

// The first argument made absolute: for a command whose first argument names a file.
QStringList absoluteFirst(QStringList args);

// The commands of the session itself: start, sleep, waitfile, touch, sql.
std::vector<Command> sessionCommands();

// The whole run: the options, the commands split at every "--then", the connection, then each
// command in its turn. `arguments` come without the program's name. Returns the exit status.
int runAppCheck(const QStringList& arguments, const std::vector<Command>& commands);

}  // namespace appcheck
