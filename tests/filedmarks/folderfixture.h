/*
 * Gives each test a throwaway folder tree under a QTemporaryDir, with paths kept as raw bytes so
 * that names which are not valid text still work, plus a seeded byte generator for file contents.
 * Every path is the root joined with a relative path; writing creates any missing parent folders
 * first, and reading, existence and time checks go through the same joined path. The folder and
 * everything in it go away with the fixture.
 */
#pragma once
// A folder tree for one test in a temporary folder: files written from
// bytes, names as bytes.
#include <QByteArray>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

struct FolderFixture
{
    QTemporaryDir dir;
    QByteArray root = QFile::encodeName(dir.path());

    QByteArray path(const QByteArray &relative) const { return root + '/' + relative; }

    bool makeFolder(const QByteArray &relative) const
    {
        const QByteArray full = path(relative);
        // Creates each parent in turn and ignores failures such as one already existing: for a/b/c
        // it makes a, then a/b, and only the last mkdir decides the result, so a last folder that
        // already exists gives false.
        for (qsizetype at = root.size() + 1; (at = full.indexOf('/', at)) > 0; ++at)
            ::mkdir(full.left(at).constData(), 0700);
        return ::mkdir(full.constData(), 0700) == 0;
    }

    bool write(const QByteArray &relative, const QByteArray &bytes) const
    {
        const QByteArray full = path(relative);
        const qsizetype slash = full.lastIndexOf('/');
        if (slash > root.size())
            makeFolder(full.mid(root.size() + 1, slash - root.size() - 1));
        const int fd = ::open(full.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        return ::close(fd) == 0 && ok;
    }

    QByteArray read(const QByteArray &relative) const
    {
        QFile file(QFile::decodeName(path(relative)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    bool exists(const QByteArray &relative) const
    {
        struct stat st;
        return ::lstat(path(relative).constData(), &st) == 0;
    }

    // Sets the modification time (seconds since 1970 and nanoseconds).
    bool setMtime(const QByteArray &relative, qint64 seconds, long nanoseconds = 0) const
    {
        // UTIME_OMIT leaves the access time as it is, so only the modification time changes.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), nanoseconds}};
        return ::utimensat(AT_FDCWD, path(relative).constData(), times, 0) == 0;
    }
};

// Bytes of a given size whose every position depends on the seed, so two
// seeds differ throughout.
inline QByteArray patternBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    return bytes;
}
