/*
 * Catches exceptions that escape event handlers and turns each into one message. InnermostMessage
 * walks the nested chain, ErrorMessageFor finishes the text or leaves it empty for a silent abort,
 * and HandleException hands it to the running TApplication's replaceable error box, or to standard
 * error.
 */
#include "app/Application.h"

#include <QMessageBox>

#include <cstdio>

#include "app/SessionBus.h"
#include "runtime3d/core/Exceptions.h"

// The session bus is settled before the toolkit's accessibility bridge first asks for it.
TApplication::TApplication(int& argc, char** argv)
    : QApplication((orvanth::UseOnlyAGivenSessionBus(), argc), argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleException(std::current_exception());
    // Returning false reports the event as not handled, and the event loop carries on.
    return false;
  }
}

void TApplication::Terminate() {
  QCoreApplication::exit(0);
}

void TApplication::ShowError(const QString& message) const {
  if (FErrorBox) FErrorBox(message);
}

void TApplication::ShowMessageBox(const QString& message) {
  QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Error"), message);
}

namespace {

// Walks a chain of nested exceptions from the outside in and keeps the last message
// that is not empty.
void InnermostMessage(std::exception_ptr error, QString& message, bool& silent) {
  try {
    std::rethrow_exception(error);
  } catch (const rt3d::EAbort&) {
    // An abort is silent only when no outer exception has already given a message.
    silent = message.isEmpty();
  } catch (const std::exception& e) {
    const QString text = QString::fromUtf8(e.what());
    if (!text.isEmpty()) message = text;
    try {
      std::rethrow_if_nested(e);
    } catch (...) {
      InnermostMessage(std::current_exception(), message, silent);
    }
  } catch (...) {
    if (message.isEmpty()) message = QStringLiteral("Unknown error");
  }
}

}  // namespace

QString ErrorMessageFor(std::exception_ptr error) {
  QString message;
  bool silent = false;
  InnermostMessage(error, message, silent);
  if (silent) return {};
  if (message.isEmpty()) message = QStringLiteral("Unknown error");
  // Example: "Disk full" ends in 'l', which sorts after '.', so it becomes "Disk full."; text
  // ending in '.', '!' or ')' is left as it is.
  if (message.back() > QLatin1Char('.')) message += QLatin1Char('.');
  return message;
}

void TApplication::HandleException(std::exception_ptr error) {
  const QString message = ErrorMessageFor(error);
  if (message.isEmpty()) return;
  // The cast gives null when there is no application object or it is another QApplication, and the
  // text then goes to standard error.
  if (const auto* application = dynamic_cast<TApplication*>(QCoreApplication::instance())) {
    application->ShowError(message);
  } else {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  }
}
