#include "app/UrlOpener.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <stdexcept>

namespace orvanth {

namespace {

struct TCommand {
  QString Program;  // a full path; empty when none is found
  QStringList Arguments;
};

TCommand OpenerFor(const QUrl& url, const QProcessEnvironment& environment) {
  const QString address = QString::fromUtf8(url.toEncoded());
  if (QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
      !opener.isEmpty()) {
    return {opener, {address}};
  }
  const QString browsers = environment.value(QStringLiteral("BROWSER"));
  QStringList words = QProcess::splitCommand(browsers.section(u':', 0, 0));
  if (words.isEmpty()) return {};
  const QString program = QStandardPaths::findExecutable(words.takeFirst());
  if (program.isEmpty()) return {};
  bool placed = false;
  for (QString& word : words) {
    if (word.contains(QStringLiteral("%s"))) {
      word.replace(QStringLiteral("%s"), address);
      placed = true;
    }
  }
  if (!placed) words << address;
  return {program, words};
}

}  // namespace

void OpenUrlAsUser(const QUrl& url, const TUserEnvironment& user) {
  // The process's environment is only read here, never changed: image decoding threads may
  // be reading it at the same time.
  const QProcessEnvironment environment = user.Restored(QProcessEnvironment::systemEnvironment());
  const TCommand command = OpenerFor(url, environment);
  const std::string address = url.toDisplayString().toStdString();
  if (command.Program.isEmpty()) {
    throw std::runtime_error("Cannot open " + address +
                             ": no program to open web addresses was found (xdg-open, from the "
                             "package xdg-utils, or a browser named by BROWSER)");
  }
  QProcess process;
  process.setProgram(command.Program);
  process.setArguments(command.Arguments);
  process.setProcessEnvironment(environment);
  if (!process.startDetached()) {
    throw std::runtime_error("Cannot open " + address + ": " + command.Program.toStdString() +
                             " could not be started (" + process.errorString().toStdString() + ")");
  }
}

}  // namespace orvanth
