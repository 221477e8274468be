#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QStringList>

namespace zorvan::ui {

// The window's paths are QStrings that hold a file name's bytes exactly (common/native_name.h:
// each byte that is not UTF-8 is the lone surrogate U+DC00 + byte). Qt's own file calls encode a
// QString as UTF-8 and would lose those bytes, so every path the window opens, lists or hands to
// the core goes through these instead, and only ShownPath's form is put before a person.

// The path of a name's bytes, and its bytes again.
QString PathFromBytes(std::string_view bytes);
std::string PathBytes(const QString& path);
// The form of a path to show (in a list, a caption, a message): each byte that is not UTF-8
// shown as U+FFFD, and every character that would act on the text around it (a line break, a
// tab, an escape, a turn of direction) as \xNN (TextForDisplay).
QString ShownPath(const QString& path);
// A name as text that a file records (a sprite sheet's JSON names its picture): bytes that are
// not UTF-8 as U+FFFD, every character kept.
QString NameAsText(const QString& path);

// A text of the core's (UTF-8 that may carry a name's bytes), shown as ShownPath shows names, so
// a name reads the same in a message as in the lists; its own line feeds stay.
QString ShownText(std::string_view bytes);

// What the file system says of a path (links followed), asked with its bytes.
bool PathExists(const QString& path);
bool PathIsFile(const QString& path);
bool PathIsDir(const QString& path);
// A folder that can be listed and entered.
bool FolderCanBeEntered(const QString& path);

// The size and times of a file (-1 for each when it is missing): what tells a changed file.
struct FileStampValue {
  int64_t size = -1;
  int64_t modified_ns = -1;
  int64_t changed_ns = -1;
  bool operator==(const FileStampValue&) const = default;
};
FileStampValue StampOf(const QString& path);

// The folder the program runs in, and entering another (false when it cannot be entered).
QString CurrentDirectory();
bool SetCurrentDirectory(const QString& path);
// An absolute, clean path: a relative one counts from base (the current folder when base is
// empty). Only the text is worked on; nothing is asked of the disk.
QString AbsolutePath(const QString& path, const QString& base = QString());
// A folder's path joined with a name in it.
QString JoinPath(const QString& folder, const QString& name);
// The last name of a path, and the folder it is in.
QString PathFileName(const QString& path);
QString PathFolder(const QString& path);

// The names in a folder (no "." and "..", nor hidden names starting with "."), unsorted: its
// files (what links lead to included), or its folders.
enum class FolderEntries { Files, Folders };
QStringList ListFolder(const QString& folder, FolderEntries which);

// Qt's file dialogs list folders through Qt's own name encoding: a name that is not UTF-8 reaches
// them with U+FFFD in its place, and a folder so named cannot be entered there. What the window
// hands a dialog is the nearest folder of the path that the dialog can show (with the file name
// in its shown form), and what the dialog gives back is made a path again: each part that does
// not exist as written is the one entry of its folder shown so, and a file name that is the
// suggested one as shown is the suggested one.
QString DialogStart(const QString& path, bool names_a_file);
QString FromDialog(const QString& chosen, const QString& suggested = QString());

}  // namespace zorvan::ui
