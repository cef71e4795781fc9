#include "screenshot/PicturesFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace orvanth::screenshot {

namespace {

void CreateWhenMissing(const QString& folder) {
  // isDir() follows links, so a link to a folder is left alone.
  if (!QFileInfo(folder).isDir()) QDir().mkdir(folder);
}

}  // namespace

bool PreparePicturesFolder(QString& picturesFolder) {
  return PreparePicturesFolder(picturesFolder,
                               QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

bool PreparePicturesFolder(QString& picturesFolder, const QString& documentsFolder) {
  // A documents path that names no folder was not found: creating beneath it would fail
  // anyway, and the save dialog is better off where the platform puts it.
  if (documentsFolder.isEmpty() || !QFileInfo(documentsFolder).isDir()) {
    picturesFolder.clear();
    return false;
  }
  picturesFolder = documentsFolder;
  if (!picturesFolder.endsWith(u'/')) picturesFolder += u'/';
  picturesFolder += QStringLiteral("Talvoren");
  CreateWhenMissing(picturesFolder);
  picturesFolder += QStringLiteral("/Planets");
  CreateWhenMissing(picturesFolder);
  picturesFolder += u'/';
  return true;
}

}  // namespace orvanth::screenshot
