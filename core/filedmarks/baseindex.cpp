/*
 * Builds the index in one walk: the theme folders first, then each theme's files in turn. All
 * names go into one string, and each File holds the offset of its name there. A name therefore
 * runs to the next File's offset, or to the end of the string. A cancel is seen only between
 * themes.
 */
#include "core/filedmarks/baseindex.h"

#include "platform/findfile.h"
#include "platform/paths.h"

BaseIndex BaseIndex::ofBaseFolder(const QByteArray &baseFolder, const std::function<bool()> &canceled)
{
    BaseIndex index;
    index.m_base = baseFolder;
    // The theme list's rule: exactly the folder attribute, so neither a
    // linked folder nor a hidden or read-only one.
    FindFile::forEach(Paths::join(baseFolder, "*.*"), FileAttr::Directory, [&](const DirEntry &entry) {
        // The walk lists the entries "." and ".." as well, and they are skipped.
        if (entry.attributes == FileAttr::Directory && entry.name != "." && entry.name != "..")
            index.m_themes.push_back(entry.name);
    });
    for (size_t t = 0; t < index.m_themes.size(); ++t) {
        // A cancel returns the themes walked so far, with complete() false and the vectors not
        // shrunk.
        if (canceled && canceled())
            return index;
        FileStamps::forEachFile(Paths::join(baseFolder, index.m_themes[t]),
                                [&](const char *name, const FileStamp &stamp) {
            index.m_files.push_back(File{stamp.size, stamp.device, stamp.inode, stamp.mtimeNs,
                                         std::uint32_t(t), std::uint32_t(index.m_names.size())});
            index.m_names.append(name);
            // True keeps the walk going through the theme's files.
            return true;
        });
    }
    // Shrunk so that the capacities bytesBeyondNames() counts are the sizes in use.
    index.m_files.shrink_to_fit();
    index.m_names.shrink_to_fit();
    index.m_complete = true;
    return index;
}

QByteArray BaseIndex::name(size_t i) const
{
    // With names "ab" then "cde", the string is "abcde" and the offsets are 0 and 2: name(0) is
    // bytes 0 to 2, name(1) bytes 2 to 5.
    const size_t end = i + 1 < m_files.size() ? m_files[i + 1].nameAt : m_names.size();
    return QByteArray(m_names.c_str() + m_files[i].nameAt, qsizetype(end - m_files[i].nameAt));
}

QByteArray BaseIndex::place(size_t i) const
{
    return themeOf(i) + '/' + name(i);
}

QByteArray BaseIndex::path(size_t i) const
{
    return Paths::join(Paths::join(m_base, themeOf(i)), name(i));
}

FileStamp BaseIndex::stamp(size_t i) const
{
    const File &f = m_files[i];
    return FileStamp{f.size, f.device, f.inode, f.mtimeNs};
}

size_t BaseIndex::bytesBeyondNames() const
{
    // Each theme is counted by its QByteArray object only, not by its bytes, along with the unused
    // room in the names.
    size_t themeBytes = m_themes.capacity() * sizeof(QByteArray);
    return m_files.capacity() * sizeof(File) + (m_names.capacity() - m_names.size()) + themeBytes;
}
