#pragma once
#include <QByteArray>
#include <QTemporaryDir>

// A temporary folder tree for one test.
class TempTree
{
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree &) = delete;
    TempTree &operator=(const TempTree &) = delete;
    QByteArray path() const; // absolute, no trailing "/"
    QByteArray at(const QByteArray &relative) const;
    // Creates a file (and its folders) with the given bytes; returns its path.
    QByteArray file(const QByteArray &relative, const QByteArray &content = QByteArray("x"));
    // The same, telling whether every byte was written.
    bool write(const QByteArray &relative, const QByteArray &content);
    // Creates a folder (and its parents); returns its path, empty when it
    // could not be made.
    QByteArray dir(const QByteArray &relative);
    static QByteArray read(const QByteArray &path);
    bool exists(const QByteArray &relative) const;
    // Sets a file's modification time (seconds since 1970 and nanoseconds).
    bool setModified(const QByteArray &relative, qint64 seconds, long nanoseconds = 0) const;

private:
    bool makeFolders(const QByteArray &full) const;

    QTemporaryDir m_dir;
};

// Makes the process's current directory the given folder while it lives.
class CurrentDirectory
{
public:
    explicit CurrentDirectory(const QByteArray &path);
    ~CurrentDirectory();

private:
    QByteArray m_previous;
};

// Whether what a test needs of this machine (a RAM file system it may mount,
// /dev/full, a program) must be here: under CI (CI=true) and `make test`
// (PELMORA_REQUIRE_A11Y=1), the switch the accessibility walk reads too. There
// a missing one fails the test instead of skipping it.
bool requiredHere();

// Skips the current test for `why`, or fails it where requiredHere().
#define SKIP_UNLESS_REQUIRED(why)                                                                                    \
    do {                                                                                                               \
        if (requiredHere())                                                                                            \
            QFAIL(why);                                                                                                \
        QSKIP(why);                                                                                                    \
    } while (false)
