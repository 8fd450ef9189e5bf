#pragma once
#include "platform/filestamp.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The files of a base folder's themes, each with its stamp, read in one walk:
// the themes are the base folder's sub-folders as the theme list shows them
// (plain folders: no links, no hidden ones); their files are every plain file
// of any name the file lists show. Names are kept as bytes, packed one after
// another, so the index costs a fixed 48 bytes a file beyond its name.
class BaseIndex
{
public:
    struct File
    {
        qint64 size;
        quint64 device;
        quint64 inode;
        qint64 mtimeNs;
        std::uint32_t theme;  // index into themes()
        std::uint32_t nameAt; // where the name starts in the packed names
    };

    // Reads the index; stops when canceled() says so (complete() is then false).
    static BaseIndex ofBaseFolder(const QByteArray &baseFolder, const std::function<bool()> &canceled = {});

    bool complete() const { return m_complete; }
    size_t size() const { return m_files.size(); }
    const std::vector<QByteArray> &themes() const { return m_themes; }
    const File &file(size_t i) const { return m_files[i]; }

    QByteArray name(size_t i) const;
    const QByteArray &themeOf(size_t i) const { return m_themes[m_files[i].theme]; }
    // "theme/name"
    QByteArray place(size_t i) const;
    // base/theme/name
    QByteArray path(size_t i) const;
    FileStamp stamp(size_t i) const;

    // Heap bytes the index holds beyond the bytes of the names themselves.
    size_t bytesBeyondNames() const;

private:
    QByteArray m_base;
    std::vector<QByteArray> m_themes;
    std::vector<File> m_files;
    std::string m_names;
    bool m_complete = false;
};
