#include "screenshot/SaveDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>

#include <algorithm>
#include <array>
#include <vector>

namespace orvanth::screenshot {

namespace {

// The extension a single-pattern mask such as "*.bmp" stands for; empty for "*.*" or a
// list of patterns.
QString SuffixOfNameFilter(const QString& nameFilter) {
  const qsizetype open = nameFilter.lastIndexOf(u'(');
  const qsizetype close = nameFilter.lastIndexOf(u')');
  if (open < 0 || close < open) return {};
  const QStringList patterns =
      nameFilter.mid(open + 1, close - open - 1).split(u' ', Qt::SkipEmptyParts);
  if (patterns.size() != 1 || !patterns[0].startsWith(QStringLiteral("*."))) return {};
  const QString suffix = patterns[0].mid(2);
  if (suffix.contains(u'*') || suffix.contains(u'?') || suffix.contains(u'[')) return {};
  return suffix;
}

// The file dialog reads its history and layout from the user's settings when it opens and
// writes them when it closes. The viewer keeps no settings: while the dialog lives, the
// process's settings point where no file can be made, so nothing is read or written (and
// nothing is left behind when the viewer is killed); afterwards the old paths are back.
class TNoUserSettings {
 public:
  TNoUserSettings() {
    for (const QSettings::Format format : kFormats) {
      FPaths.push_back(UserPath(format));
      QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null/settings"));
    }
  }
  ~TNoUserSettings() {
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
      QSettings::setPath(kFormats[i], QSettings::UserScope, FPaths[i]);
    }
  }
  TNoUserSettings(const TNoUserSettings&) = delete;
  TNoUserSettings& operator=(const TNoUserSettings&) = delete;

 private:
  static constexpr std::array kFormats{QSettings::NativeFormat, QSettings::IniFormat};

  // Qt tells no path, only the files under it: an organisation's file lies right inside.
  static QString UserPath(QSettings::Format format) {
    return QFileInfo(
               QSettings(format, QSettings::UserScope, QStringLiteral("QtProject")).fileName())
        .path();
  }

  std::vector<QString> FPaths;
};

// A typed name that is a folder's opens that folder, as it does without a default suffix.
// With one, the dialog adds the suffix before it looks (and selects "sub.jpg" beside the
// folder "sub" as the name is typed), so the folder would never open: the typed text itself
// is looked at first.
class TFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  void accept() override {
    if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      const QString typed = edit->text();
      const QFileInfo named(directory().filePath(typed));
      if (!typed.isEmpty() && named.isDir()) {
        setDirectory(named.absoluteFilePath());
        edit->clear();
        return;
      }
    }
    QFileDialog::accept();
  }
};

}  // namespace

void ISaveDialog::SetInitialDir(const QString& folder) {
  FInitialDir = folder;
  while (FInitialDir.size() > 1 && FInitialDir.endsWith(u'/')) FInitialDir.chop(1);
}

bool ISaveDialog::Execute() {
  TRequest request;
  request.InitialDir = FInitialDir;
  request.DefaultSuffix = DefaultExt.startsWith(u'.') ? DefaultExt.mid(1) : DefaultExt;
  request.NameFilters = NameFilters(Filter);
  const int lastFilter = std::max(0, int(request.NameFilters.size()) - 1);
  request.SelectedFilter = std::clamp(FilterIndex - 1, 0, lastFilter);
  request.FileName = FileName;
  request.Title = Title;
  const std::optional<TAnswer> answer = Run(request);
  if (!answer || answer->FileName.isEmpty()) return false;
  FileName = answer->FileName;
  FilterIndex = answer->SelectedFilter + 1;
  return true;
}

QStringList NameFilters(const QString& filter) {
  const QStringList parts = filter.split(u'|');
  QStringList result;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString masks = parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ');
    result << QStringLiteral("%1 (%2)").arg(parts[i], masks);
  }
  return result;
}

TSaveDialog::TSaveDialog(QWidget* owner) : FOwner(owner) {}

TSaveDialog::~TSaveDialog() = default;

std::optional<ISaveDialog::TAnswer> TSaveDialog::Run(const TRequest& request) {
  // Made before the dialog, so that it gives the paths back only after the dialog has gone.
  const TNoUserSettings noSettings;
  TFileDialog dialog(FOwner, request.Title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The screenshot replaces an existing file without a question.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (!request.InitialDir.isEmpty()) dialog.setDirectory(request.InitialDir);
  const auto suffixFor = [&](const QString& nameFilter) {
    const QString suffix = SuffixOfNameFilter(nameFilter);
    return suffix.isEmpty() ? request.DefaultSuffix : suffix;
  };
  if (!request.NameFilters.isEmpty()) {
    dialog.setNameFilters(request.NameFilters);
    const QString selected = request.NameFilters[request.SelectedFilter];
    dialog.selectNameFilter(selected);
    // A typed name without extension gets the one of the type the user picked, so that
    // choosing "bmp" saves a bitmap.
    dialog.setDefaultSuffix(suffixFor(selected));
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog,
        [&](const QString& nameFilter) { dialog.setDefaultSuffix(suffixFor(nameFilter)); });
  } else {
    dialog.setDefaultSuffix(request.DefaultSuffix);
  }
  // The name only: the folder is InitialDir's.
  if (!request.FileName.isEmpty()) dialog.selectFile(QFileInfo(request.FileName).fileName());

  const bool confirmed = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  if (FOwner != nullptr) FOwner->activateWindow();
  if (!confirmed) return std::nullopt;
  const int selectedFilter = int(request.NameFilters.indexOf(dialog.selectedNameFilter()));
  return TAnswer{dialog.selectedFiles().constFirst(), std::max(0, selectedFilter)};
}

}  // namespace orvanth::screenshot
