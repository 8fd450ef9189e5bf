#pragma once
// The themes of a base folder as the start-up baselines list them, without
// the program's code: its sub-folders (names not starting with "."), read
// with readdir and put in order by Bench::sortAsNames.
#include "benchutil.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

inline QStringList sortedFolderNames(const char *base)
{
    std::vector<QByteArray> names;
    if (DIR *dir = ::opendir(base)) {
        while (const dirent *d = ::readdir(dir)) {
            if (d->d_name[0] == '.')
                continue;
            bool folder = d->d_type == DT_DIR;
            if (d->d_type == DT_UNKNOWN || d->d_type == DT_LNK) {
                struct stat st;
                folder = ::fstatat(::dirfd(dir), d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
            }
            if (folder)
                names.emplace_back(d->d_name);
        }
        ::closedir(dir);
    }
    Bench::sortAsNames(names);
    QStringList sorted;
    sorted.reserve(qsizetype(names.size()));
    for (const QByteArray &name : names)
        sorted.append(QFile::decodeName(name));
    return sorted;
}
