/*
 * Gives each test a private folder tree and handles every path as raw bytes, so that names which
 * are not valid UTF-8 can be made, read and removed. at() forms paths from the root, write() and
 * dir() first create missing folders through makeFolders(), and the destructor walks the tree
 * itself. CurrentDirectory moves the working directory for a scope, and requiredHere() decides
 * whether a missing facility fails a test or skips it.
 */
#include "tempfolder.h"

#include <QFile>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

TempTree::TempTree()
{
    m_dir.setAutoRemove(true);
}

// Removes the tree by its bytes: QTemporaryDir would leave the names that are
// not valid UTF-8 behind.
TempTree::~TempTree()
{
    ::nftw(path().constData(), [](const char *entry, const struct stat *, int, struct FTW *) {
        ::remove(entry);
        // Returning 0 keeps the walk going even when one entry cannot be removed; FTW_DEPTH visits
        // a folder's contents before the folder itself, and FTW_PHYS removes symbolic links rather
        // than what they point to.
        return 0;
    }, 16, FTW_DEPTH | FTW_PHYS);
}

QByteArray TempTree::path() const
{
    return QFile::encodeName(m_dir.path());
}

QByteArray TempTree::at(const QByteArray &relative) const
{
    return path() + '/' + relative;
}

QByteArray TempTree::file(const QByteArray &relative, const QByteArray &content)
{
    write(relative, content);
    return at(relative);
}

bool TempTree::write(const QByteArray &relative, const QByteArray &content)
{
    const QByteArray full = at(relative);
    // The parent is everything before the last '/'; for a bare name that is the root itself, which
    // already exists, so makeFolders() only confirms it.
    makeFolders(full.left(full.lastIndexOf('/')));
    FILE *f = ::fopen(full.constData(), "wb");
    if (!f)
        return false;
    const bool whole = ::fwrite(content.constData(), 1, size_t(content.size()), f) == size_t(content.size());
    // fclose runs whatever fwrite did, so the file is always closed, and its result counts too
    // because buffered bytes are only flushed there.
    return ::fclose(f) == 0 && whole;
}

QByteArray TempTree::dir(const QByteArray &relative)
{
    const QByteArray full = at(relative);
    return makeFolders(full) ? full : QByteArray();
}

// Makes the folder and those above it inside the tree by their bytes (a
// name that is not valid UTF-8 would not survive a trip through QString).
bool TempTree::makeFolders(const QByteArray &full) const
{
    // Each '/' past the root marks a parent to make, failures ignored: for root /t and /t/a/b, at
    // starts at 3, finds the '/' at 4 and makes /t/a.
    for (qsizetype at = path().size() + 1; (at = full.indexOf('/', at)) > 0; ++at)
        ::mkdir(full.left(at).constData(), 0700);
    struct stat st;
    // Only the last mkdir decides: an existing entry is accepted when stat shows it is a folder.
    return (::mkdir(full.constData(), 0700) == 0 || errno == EEXIST) && ::stat(full.constData(), &st) == 0
        && S_ISDIR(st.st_mode);
}

bool TempTree::exists(const QByteArray &relative) const
{
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return ::lstat(at(relative).constData(), &st) == 0;
}

bool TempTree::setModified(const QByteArray &relative, qint64 seconds, long nanoseconds) const
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), nanoseconds}};
    // The first entry, access time, is UTIME_OMIT and stays as it was; only the modification time
    // changes.
    return ::utimensat(AT_FDCWD, at(relative).constData(), times, 0) == 0;
}

QByteArray TempTree::read(const QByteArray &path)
{
    QByteArray data;
    FILE *f = ::fopen(path.constData(), "rb");
    if (!f)
        return data;
    char buffer[65536];
    size_t n;
    // A file that cannot be opened and an empty file both give an empty result.
    while ((n = ::fread(buffer, 1, sizeof buffer, f)) > 0)
        data.append(buffer, qsizetype(n));
    ::fclose(f);
    return data;
}

CurrentDirectory::CurrentDirectory(const QByteArray &path)
{
    char buffer[4096];
    // A working directory longer than the buffer leaves m_previous empty, and the destructor then
    // stays where it is.
    if (::getcwd(buffer, sizeof buffer))
        m_previous = buffer;
    if (::chdir(path.constData()) != 0)
        qFatal("cannot enter %s", path.constData());
}

CurrentDirectory::~CurrentDirectory()
{
    if (!m_previous.isEmpty() && ::chdir(m_previous.constData()) != 0)
        qWarning("cannot go back to %s", m_previous.constData());
}

bool requiredHere()
{
    // CI is compared case-insensitively, the other variable must be exactly "1".
    return qEnvironmentVariable("CI").toLower() == QLatin1String("true")
        || qEnvironmentVariable("PELMORA_REQUIRE_A11Y") == QLatin1String("1");
}
