#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

// Thumbnails of videos by the desktop's thumbnailers: the entries
// "*.thumbnailer" (freedesktop's thumbnailer entries: a [Thumbnailer Entry]
// group with TryExec, Exec and MimeType) in the thumbnailers folders. The
// first entry for the video's type whose TryExec program is installed runs
// as a process of its own, in a process group of its own, with a time limit;
// what it writes must be a PNG picture of a sane size, else the next such
// entry is tried. No entry, or none that succeeds: no thumbnail.
namespace VideoThumbnailer {

struct Options
{
    // The folders searched, in order; empty: "thumbnailers" in
    // $XDG_DATA_HOME and each of $XDG_DATA_DIRS (by default
    // /usr/local/share and /usr/share).
    QStringList folders;
    // How long one thumbnailer may run before it is stopped.
    int timeLimitMs = 10000;
    // The largest side of a thumbnailer's picture taken as sane.
    int maxSide = 4096;
};

struct Entry
{
    QString file;
    QString tryExec;
    QString exec;
    QStringList mimeTypes;
};

// The entries of these folders (the default ones when empty), each folder's
// in name order; an entry named the same as one in an earlier folder is left
// out, as are files without an Exec.
std::vector<Entry> entries(const QStringList &folders);

// The command line of an entry's Exec for one run: %i the input path, %u its
// URI, %o the output path, %s the size, %% a percent sign.
QStringList commandLine(const QString &exec, const QString &input, const QString &output, int size);

// The picture a thumbnailer made of the video at `path`, its longer side at
// most `longSide`; null when there is none.
QImage make(const QByteArray &path, int longSide, const Options &options);

} // namespace VideoThumbnailer
