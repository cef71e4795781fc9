#pragma once
// Web addresses opened in the user's browser by the desktop's opener, started with the
// environment the user started the viewer with, not the one the viewer made for itself.

#include <QUrl>

#include "app/Environment.h"

namespace orvanth {

// Starts xdg-open for `url`, or where there is none the browser that BROWSER names (its
// first command; "%s" stands for the address, which is added otherwise), with `user`'s
// variables put back into the environment it inherits. Throws, with a message naming what
// is missing, when no program can be started; whether the page came up is not known.
void OpenUrlAsUser(const QUrl& url, const TUserEnvironment& user);

}  // namespace orvanth
