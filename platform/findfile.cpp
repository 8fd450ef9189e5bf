/*
 * Lists one folder's entries whose names match a pattern and gives each an attribute word built
 * from its name and file type. Entries carrying a hidden, system, volume label or directory bit
 * that the caller's attribute word does not admit are dropped. open splits the pattern path, opens
 * the folder and keeps the pattern, the exclusion bits and whether read-only must be reported in a
 * Reader. next draws matching entries from that Reader one at a time, and close frees it; forEach
 * drives these three in that order.
 */
#include "platform/findfile.h"

#include "platform/namecase.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Only these bits can exclude an entry; open keeps the ones missing from the requested word.
constexpr std::uint32_t ExclusionMask = FileAttr::Hidden | FileAttr::System
        | FileAttr::VolumeLabel | FileAttr::Directory;

// The kind bits of a followed (stat) result.
std::uint32_t kindBits(const struct stat &st)
{
    // Anything neither a folder nor a regular file, such as a FIFO, socket or device, is marked
    // System, so files-only listings skip it.
    if (S_ISDIR(st.st_mode))
        return FileAttr::Directory;
    if (S_ISREG(st.st_mode))
        return 0;
    return FileAttr::System;
}

} // namespace

// The state of one open listing, allocated by open and released only by close.
class FindFile::Reader
{
public:
    DIR *dir = nullptr;
    QByteArray pattern;
    std::uint32_t exclusion = 0;
    bool wantReadOnly = false;
};

void FindFile::splitPattern(const QByteArray &patternPath, QByteArray &folder, QByteArray &pattern)
{
    const qsizetype slash = patternPath.lastIndexOf('/');
    if (slash < 0) {
        folder = ".";
        pattern = patternPath;
    } else {
        folder = slash == 0 ? QByteArray("/") : patternPath.left(slash);
        pattern = patternPath.mid(slash + 1);
    }
}

bool FindFile::matches(const QByteArray &name, const QByteArray &pattern)
{
    // The prefix is whatever precedes the trailing "*.*". With "IMG*.*" the prefix is "IMG", which
    // matches "img_0001.jpg". Plain "*.*" gives an empty prefix, and an empty prefix matches every
    // name.
    if (pattern.endsWith("*.*"))
        return NameCase::startsWith(name, pattern.left(pattern.size() - 3));
    return NameCase::equals(name, pattern);
}

FindFile::Reader *FindFile::open(const QByteArray &patternPath, std::uint32_t attributeWord)
{
    QByteArray folder, pattern;
    splitPattern(patternPath, folder, pattern);
    DIR *dir = ::opendir(folder.constData());
    // errno from opendir is left as it is, so forEach can report it.
    if (!dir)
        return nullptr;
    auto *reader = new Reader;
    reader->dir = dir;
    reader->pattern = pattern;
    // Example: a word of Directory (16) gives ~16 & 30 = 14, which excludes hidden, system and
    // volume-label entries but keeps folders. A word of 0 gives 30, which excludes all four.
    reader->exclusion = ~attributeWord & ExclusionMask;
    // Only a listing that admits folders compares whole attribute words (the
    // theme list); a files-only listing never looks at the read-only bit, so
    // it is spared a stat per entry.
    reader->wantReadOnly = (attributeWord & FileAttr::Directory) != 0;
    return reader;
}

void FindFile::close(Reader *reader)
{
    // A null reader is accepted, and nothing is done.
    if (reader) {
        ::closedir(reader->dir);
        delete reader;
    }
}

bool FindFile::next(Reader &reader, DirEntry &entry)
{
    // fstatat below resolves names relative to this open folder, not the current directory.
    const int dirFd = ::dirfd(reader.dir);
    while (const dirent *d = ::readdir(reader.dir)) {
        const QByteArray name = d->d_name;
        // Names starting with a dot, "." and ".." included, count as hidden. This is tested before
        // matching and before any stat, so excluded entries cost no further system call.
        std::uint32_t attributes = name.startsWith('.') ? std::uint32_t(FileAttr::Hidden) : 0u;
        if (attributes & reader.exclusion)
            continue;
        if (!matches(name, reader.pattern))
            continue;

        struct stat st;
        bool haveStat = false;
        switch (d->d_type) {
        case DT_DIR:
            attributes |= FileAttr::Directory;
            break;
        case DT_REG:
            break;
        // A link is marked ReparsePoint and takes its kind from its target. A link whose target
        // cannot be reached counts as System.
        case DT_LNK:
            attributes |= FileAttr::ReparsePoint;
            haveStat = ::fstatat(dirFd, d->d_name, &st, 0) == 0;
            attributes |= haveStat ? kindBits(st) : FileAttr::System;
            break;
        case DT_UNKNOWN:
            // This looks at the entry itself without following a link. An entry that cannot be
            // examined is skipped.
            if (::fstatat(dirFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // vanished while listing
            if (S_ISLNK(st.st_mode)) {
                attributes |= FileAttr::ReparsePoint;
                haveStat = ::fstatat(dirFd, d->d_name, &st, 0) == 0;
                attributes |= haveStat ? kindBits(st) : FileAttr::System;
            } else {
                // For a non-link, this result describes the entry itself, so the read-only test
                // below reuses it.
                haveStat = true;
                attributes |= kindBits(st);
            }
            break;
        default: // FIFO, socket, device
            attributes |= FileAttr::System;
            break;
        }
        // This is checked again because the Directory and System bits are only known now.
        if (attributes & reader.exclusion)
            continue;
        if (reader.wantReadOnly) {
            // This follows links. If the stat fails, ReadOnly stays unset.
            if (!haveStat)
                haveStat = ::fstatat(dirFd, d->d_name, &st, 0) == 0;
            // Read-only means the owner's write bit is clear, whoever runs the program.
            if (haveStat && !(st.st_mode & S_IWUSR))
                attributes |= FileAttr::ReadOnly;
        }
        entry.name = name;
        entry.attributes = attributes;
        return true;
    }
    // Both the end of the folder and a readdir error end the listing.
    return false;
}

std::vector<DirEntry> FindFile::list(const QByteArray &patternPath, std::uint32_t attributeWord)
{
    std::vector<DirEntry> entries;
    // The outcome is discarded, so an unreadable folder yields an empty vector.
    forEach(patternPath, attributeWord, [&](const DirEntry &e) { entries.push_back(e); });
    return entries;
}
