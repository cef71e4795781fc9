#include "app/UrlOpener.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <stdexcept>
#include <utility>

namespace orvanth {

namespace {

struct TCommand {
  QString Program;  // a full path; empty when none is found
  QStringList Arguments;
};

// A BROWSER entry's words as the shell splits them, which the convention assumes: single
// quotes keep everything literally, double quotes all but a backslash before " \ $ or `,
// and a backslash outside quotes keeps the next character.
QStringList ShellWords(QStringView command) {
  QStringList words;
  QString word;
  bool inWord = false;
  QChar quote;
  for (qsizetype i = 0; i < command.size(); ++i) {
    const QChar c = command[i];
    if (quote == u'\'') {
      if (c == u'\'') {
        quote = {};
      } else {
        word += c;
      }
    } else if (quote == u'"') {
      if (c == u'"') {
        quote = {};
      } else if (c == u'\\' && i + 1 < command.size() &&
                 QStringView(u"\"\\$`").contains(command[i + 1])) {
        word += command[++i];
      } else {
        word += c;
      }
    } else if (c == u' ' || c == u'\t' || c == u'\n') {
      if (inWord) words << std::exchange(word, {});
      inWord = false;
    } else {
      inWord = true;
      if (c == u'\'' || c == u'"') {
        quote = c;
      } else if (c == u'\\' && i + 1 < command.size()) {
        word += command[++i];
      } else {
        word += c;
      }
    }
  }
  if (inWord) words << word;
  return words;
}

TCommand OpenerFor(const QUrl& url, const QProcessEnvironment& environment) {
  const QString address = QString::fromUtf8(url.toEncoded());
  if (QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
      !opener.isEmpty()) {
    return {opener, {address}};
  }
  const QString browsers = environment.value(QStringLiteral("BROWSER"));
  QStringList words = ShellWords(browsers.section(u':', 0, 0));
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
