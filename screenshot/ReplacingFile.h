#pragma once
// Writes a new version of a file without ever exposing a half-written one. The bytes go
// to a fresh file without a name in the target's folder; only when they are complete and
// on disk does that file get a name and take the target's. Until then, and after any
// failure, an existing file of that name keeps its old content, and a process killed while
// writing leaves nothing. Where the file system cannot make a file without a name, the
// fresh file has a hidden name beside the target, removed again after a failure.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>
#include <optional>

#include <sys/types.h>

namespace orvanth::screenshot {

class ReplacingFile {
 public:
  // Checks that `fileName` can be written and opens the fresh file.
  // Throws rt3d::EFCreateError ("Cannot create file "<name>". <reason>") when it cannot;
  // for a writable file in a folder that takes no new file, the message names the folder.
  explicit ReplacingFile(const QString& fileName);
  // Removes the fresh file unless Commit succeeded.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Where the new content goes: a random-access device over the fresh file.
  QIODevice& Device();

  // Throws rt3d::EWriteError when any write or seek on Device() has failed so far.
  // The first failure sticks: encoders that seek afterwards cannot hide it.
  void CheckWritten();

  // Flushes and syncs the new content and gives it the target's name, replacing an
  // existing file. Throws rt3d::EWriteError or rt3d::EFCreateError on failure, leaving
  // the old file as it was.
  void Commit();

  class Sink;

 private:
  [[noreturn]] void ThrowCreateError(int error) const;
  [[noreturn]] void ThrowWriteError(int error) const;
  void CreateFreshFile(std::optional<mode_t> keepMode);
  [[noreturn]] void ThrowFreshFileError(int error) const;
  // Gives the unnamed fresh file a name: errno, or 0.
  int LinkFresh(const QByteArray& name) const;
  // Links the unnamed fresh file as the target when that name is new, else under a hidden
  // name beside it (FFresh) that is then renamed over the target.
  void NameFresh();

  QString FFileName;   // as the caller named it, for messages
  QByteArray FTarget;  // the file that gets replaced (a link is followed to its file)
  QByteArray FFresh;   // the named new version; empty while it has no name
  int FHandle = -1;
  std::unique_ptr<Sink> FSink;
  bool FReplaces = false;  // an older file of that name exists
  bool FNamed = false;     // linked as the target itself (a new name)
  bool FCommitted = false;
};

}  // namespace orvanth::screenshot
