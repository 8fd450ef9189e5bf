#pragma once
#include "core/filedmarks/contentdigest.h"
#include "platform/filestamp.h"

#include <QByteArray>
#include <QMutex>

#include <optional>
#include <unordered_map>

// What was worked out about files, kept between runs so that only new or
// changed files are read again: the digest of each file that was hashed and
// the shot time of each file whose date was read, keyed by the file's stamp
// (device, inode, size, modification time in nanoseconds). A file changed
// since has another stamp, so what was kept of it is never found again.
//
// On disk: <folder>/marks.cache, written whole through a temporary file and
// a rename, mode 0600. It starts with a magic word and a format version and
// ends with the SHA-256 of all before it; a file that is damaged, foreign, of
// a newer format or too large is set aside (renamed to marks.cache.bad) and
// the cache starts empty: it is never trusted.
//
// It is kept from growing without end: when it holds more than `keptAtMost`
// files at a save, those not asked about or added since it was read go.
//
// Any number of threads may use one cache at once.
class InsightCache
{
public:
    static constexpr char FileName[] = "marks.cache";
    static constexpr quint32 Version = 1;

    // An empty folder keeps everything in memory only.
    explicit InsightCache(const QByteArray &folder, size_t keptAtMost = 500000);

    QByteArray filePath() const;

    enum class Loaded { Nothing, Read, SetAside };
    // Reads the file once (later calls return what the first found).
    Loaded load();
    // Writes the file when something was added since it was read or
    // written; false when it could not be written.
    bool save();

    std::optional<ContentDigest> digest(const FileStamp &stamp) const;
    void putDigest(const FileStamp &stamp, const ContentDigest &digest);
    std::optional<qint64> shotTime(const FileStamp &stamp) const;
    void putShotTime(const FileStamp &stamp, qint64 shotNs);

    size_t size() const;

    // The file's bytes for what the cache holds now (tests look at them).
    QByteArray serialized() const;

private:
    struct Key
    {
        quint64 device, inode;
        qint64 size, mtimeNs;
        bool operator==(const Key &o) const
        {
            return device == o.device && inode == o.inode && size == o.size && mtimeNs == o.mtimeNs;
        }
    };
    struct KeyHash
    {
        size_t operator()(const Key &k) const;
    };
    struct Facts
    {
        bool hasDigest = false;
        bool hasShotTime = false;
        bool used = false; // asked about or added in this run (not kept on disk)
        qint64 shotNs = 0;
        ContentDigest digest{};
    };
    static Key keyOf(const FileStamp &stamp) { return Key{stamp.device, stamp.inode, stamp.size, stamp.mtimeNs}; }
    bool parse(const QByteArray &bytes);
    QByteArray serializedLocked() const;

    QByteArray m_folder;
    size_t m_keptAtMost;
    mutable QMutex m_mutex;
    mutable std::unordered_map<Key, Facts, KeyHash> m_facts;
    std::optional<Loaded> m_loaded;
    bool m_changed = false;
};
