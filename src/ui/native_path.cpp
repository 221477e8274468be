/*
 * Carries paths between QString and the bytes system calls take, and builds file checks, path
 * joining and folder listing on that. Bytes a QString cannot hold as text travel as escapes, so
 * such a name still reaches its file through PathBytes. The shown forms are for reading and may no
 * longer name the file. DialogStart prepares a path for a file dialog, and FromDialog searches the
 * folders to turn the dialog's answer back into a real path.
 */
#include "ui/native_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <QDir>
#include <QFile>

#include "common/native_name.h"

namespace zorvan::ui {

namespace {

// A view without a copy: it holds only while text lives unchanged.
std::u16string_view Units(const QString& text) {
  return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                             static_cast<size_t>(text.size()));
}

QString FromUnits(const std::u16string& units) {
  return QString(reinterpret_cast<const QChar*>(units.data()),
                 static_cast<qsizetype>(units.size()));
}

// Follows links, so a link counts as what it points to. Every failure, a forbidden folder
// included, reads as "not there".
bool Stat(const QString& path, struct stat& st) {
  return !path.isEmpty() && ::stat(PathBytes(path).c_str(), &st) == 0;
}

// Widened before the multiplication, so that a narrow time_t cannot overflow: 2 s and 5 ns give
// 2000000005.
int64_t Nanoseconds(const timespec& t) {
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

QString PathFromBytes(std::string_view bytes) {
  return FromUnits(NameToUtf16(bytes));
}

std::string PathBytes(const QString& path) {
  return NameFromUtf16(Units(path));
}

QString ShownPath(const QString& path) {
  return FromUnits(TextForDisplay(Units(path), /*keep_line_feeds=*/false));
}

QString NameAsText(const QString& path) {
  if (!HoldsEscapedBytes(Units(path))) return path;
  return FromUnits(NameForDisplay(Units(path)));
}

QString ShownText(std::string_view bytes) {
  return FromUnits(TextForDisplay(NameToUtf16(bytes), /*keep_line_feeds=*/true));
}

bool PathExists(const QString& path) {
  struct stat st {};
  return Stat(path, st);
}

bool PathIsFile(const QString& path) {
  struct stat st {};
  return Stat(path, st) && S_ISREG(st.st_mode);
}

bool PathIsDir(const QString& path) {
  struct stat st {};
  return Stat(path, st) && S_ISDIR(st.st_mode);
}

// Listing the entries needs read permission, reaching them needs search permission.
bool FolderCanBeEntered(const QString& path) {
  return PathIsDir(path) && ::access(PathBytes(path).c_str(), R_OK | X_OK) == 0;
}

// The change time tells of a rewrite that kept the size and put the modification time back. A
// missing file gives the default value.
FileStampValue StampOf(const QString& path) {
  struct stat st {};
  if (!Stat(path, st)) return {};
  return {int64_t(st.st_size), Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

QString CurrentDirectory() {
  std::string buffer(4096, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    // Only a short buffer is worth another try; it doubles from 4096 up to 2 MiB. Other errors,
    // such as a deleted folder, go to Qt at once.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return QDir::currentPath();
    buffer.resize(buffer.size() * 2);
  }
  return PathFromBytes(buffer.c_str());
}

bool SetCurrentDirectory(const QString& path) {
  return ::chdir(PathBytes(path).c_str()) == 0;
}

// Works on the text alone: "../x" from "/a/b" gives "/a/x", whatever links lie between. The result
// is absolute only if base is.
QString AbsolutePath(const QString& path, const QString& base) {
  if (path.startsWith(QLatin1Char('/'))) return QDir::cleanPath(path);
  const QString from = base.isEmpty() ? CurrentDirectory() : base;
  return QDir::cleanPath(path.isEmpty() ? from : from + QLatin1Char('/') + path);
}

QString JoinPath(const QString& folder, const QString& name) {
  if (folder.isEmpty()) return name;
  return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString PathFileName(const QString& path) {
  // Without a slash lastIndexOf gives -1, so the whole path is the name; "a/" gives an empty one.
  return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// "/a/b" gives "/a", "/a" gives "/" and "a" gives ".".
QString PathFolder(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return QStringLiteral(".");
  return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// Names come in the order the system gives them, without hidden ones. A folder that cannot be
// opened looks like an empty one.
QStringList ListFolder(const QString& folder, FolderEntries which) {
  QStringList names;
  const std::string bytes = PathBytes(folder);
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(bytes.c_str()), ::closedir);
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name.empty() || name.front() == '.') continue;
    struct stat st {};
    const std::string full = bytes + (bytes.ends_with('/') ? "" : "/") + std::string(name);
    if (::stat(full.c_str(), &st) != 0) continue;  // a link to nothing
    const bool wanted = which == FolderEntries::Files ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode);
    if (wanted) names << PathFromBytes(name);
  }
  return names;
}

namespace {

// The one entry of a folder that a dialog would show as shown, or nothing.
QString EntryShownAs(const QString& folder, const QString& shown, FolderEntries which) {
  QString found;
  for (const QString& name : ListFolder(folder, which)) {
    // A dialog may show a name in this program's form or as Qt decodes it, so either one matches.
    if (ShownPath(name) != shown && QFile::decodeName(PathBytes(name).c_str()) != shown) continue;
    if (!found.isEmpty()) return QString();  // two of them: the dialog's name says not which
    found = name;
  }
  return found;
}

}  // namespace

QString DialogStart(const QString& path, bool names_a_file) {
  if (!HoldsEscapedBytes(Units(path))) return path;
  QString folder = names_a_file ? PathFolder(path) : path;
  // Climbs to the nearest folder free of escapes; "/" and "." end the climb, as PathFolder would
  // return them forever.
  while (HoldsEscapedBytes(Units(folder)) && folder != QLatin1String("/") &&
         folder != QLatin1String("."))
    folder = PathFolder(folder);
  return names_a_file ? JoinPath(folder, ShownPath(PathFileName(path))) : folder;
}

// Rebuilds the path from the root, one part at a time, with path always holding the real names
// found so far. A part that matches nothing stays as typed, so a new file can still be named.
QString FromDialog(const QString& chosen, const QString& suggested) {
  if (chosen.isEmpty() || PathExists(chosen)) return chosen;
  const QString whole = AbsolutePath(chosen);
  QString path = QStringLiteral("/");
  const QStringList parts = whole.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    QString part = parts[i];
    // Only a name that shows a U+FFFD can stand for another; others are looked up no further.
    if (!PathExists(JoinPath(path, part))) {
      QString entry;
      if (part.contains(QChar(0xFFFD))) {
        entry = EntryShownAs(path, part, FolderEntries::Folders);
        // A file can only be the last part, and a folder of that look is preferred to it.
        if (entry.isEmpty() && last) entry = EntryShownAs(path, part, FolderEntries::Files);
      }
      if (!entry.isEmpty()) {
        part = entry;
      } else if (last && !suggested.isEmpty() && ShownPath(PathFileName(suggested)) == part) {
        part = PathFileName(suggested);  // a new file under the name the window suggested
      }
    }
    path = JoinPath(path, part);
  }
  return path;
}

}  // namespace zorvan::ui
