/*
 * Keeps facts about files, a content digest and a shot time, keyed by device, inode, size and
 * mtime. They live in a map under one mutex and in one file in the folder. load() reads that file
 * once and remembers how it went; a file that fails any check is set aside and replaced at the
 * next save. The put methods mark a change only when a value differs, and save() writes only after
 * a change, dropping unused entries once over keptAtMost. The file is a 16-byte header, 80-byte
 * little-endian records, and the SHA-256 of all that comes before.
 */
#include "core/filedmarks/insightcache.h"

#include "platform/privatefiles.h"

#include <QMutexLocker>
#include <QtEndian>

#include <cstring>

namespace {

constexpr char Magic[8] = {'P', 'E', 'L', 'M', 'M', 'R', 'K', 'S'};
constexpr qsizetype HeaderSize = 8 + 4 + 4;      // magic, version, record count
// 40 + 4 + 4 + 32 = 80 bytes; a file of 2 records is 16 + 160 + 32 = 208 bytes.
constexpr qsizetype RecordSize = 8 * 5 + 4 + 4 + 32; // device, inode, size, mtime, shot; flags; spare; digest
constexpr qsizetype ChecksumSize = 32;
constexpr qint64 LargestFile = 256ll << 20;

constexpr quint32 HasDigest = 1;
constexpr quint32 HasShotTime = 2;

// Little-endian both ways, so the file reads the same on any host.
template<typename T>
void put(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

template<typename T>
T take(const char *&at)
{
    const T value = qFromLittleEndian<T>(at);
    at += sizeof(T);
    return value;
}

} // namespace

size_t InsightCache::KeyHash::operator()(const Key &k) const
{
    size_t h = std::hash<quint64>()(k.inode);
    // Each field is folded in by multiplying by 1000003 and XORing.
    h = h * 1000003u ^ std::hash<quint64>()(k.device);
    h = h * 1000003u ^ std::hash<qint64>()(k.size);
    return h * 1000003u ^ std::hash<qint64>()(k.mtimeNs);
}

InsightCache::InsightCache(const QByteArray &folder, size_t keptAtMost) : m_folder(folder), m_keptAtMost(keptAtMost)
{
    // Trailing separators go, but a lone "/" is kept.
    while (m_folder.size() > 1 && m_folder.endsWith('/'))
        m_folder.chop(1);
}

QByteArray InsightCache::filePath() const
{
    // An empty folder names no file: load() reads nothing and save() writes nothing.
    return m_folder.isEmpty() ? QByteArray() : m_folder + '/' + FileName;
}

InsightCache::Loaded InsightCache::load()
{
    QMutexLocker lock(&m_mutex);
    // Only the first call reads; later ones return its outcome, even after saves.
    if (m_loaded)
        return *m_loaded;
    m_loaded = Loaded::Nothing;
    if (m_folder.isEmpty())
        return *m_loaded;
    bool found = false, ok = false;
    const QByteArray bytes = PrivateFiles::readAll(filePath(), LargestFile, &found, &ok);
    if (!found)
        return *m_loaded;
    // A failed read is set aside just as bad contents are.
    if (ok && parse(bytes)) {
        m_loaded = Loaded::Read;
    } else {
        m_facts.clear();
        PrivateFiles::setAside(filePath());
        m_loaded = Loaded::SetAside;
        m_changed = true; // a sound file takes its place at the next save
    }
    return *m_loaded;
}

bool InsightCache::parse(const QByteArray &bytes)
{
    if (bytes.size() < HeaderSize + ChecksumSize || std::memcmp(bytes.constData(), Magic, sizeof Magic) != 0)
        return false;
    const char *at = bytes.constData() + sizeof Magic;
    const quint32 version = take<quint32>(at);
    const quint32 count = take<quint32>(at);
    // The size must match the count exactly: a count of 2 needs 208 bytes, and any extra or
    // missing byte rejects the file.
    if (version != Version || bytes.size() != HeaderSize + qsizetype(count) * RecordSize + ChecksumSize)
        return false;
    const qsizetype body = bytes.size() - ChecksumSize;
    const ContentDigest sum = ContentDigests::ofBytes(bytes.constData(), size_t(body));
    // The checksum covers the header and every record.
    if (std::memcmp(sum.data(), bytes.constData() + body, ChecksumSize) != 0)
        return false;
    m_facts.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        Key key;
        key.device = take<quint64>(at);
        key.inode = take<quint64>(at);
        key.size = take<qint64>(at);
        key.mtimeNs = take<qint64>(at);
        Facts facts;
        facts.shotNs = take<qint64>(at);
        const quint32 flags = take<quint32>(at);
        take<quint32>(at);
        facts.hasDigest = flags & HasDigest;
        facts.hasShotTime = flags & HasShotTime;
        std::memcpy(facts.digest.data(), at, facts.digest.size());
        at += facts.digest.size();
        // A record holding neither fact rejects the whole file.
        if (!facts.hasDigest && !facts.hasShotTime)
            return false;
        // A key seen twice keeps its last record.
        m_facts[key] = facts;
    }
    return true;
}

QByteArray InsightCache::serialized() const
{
    QMutexLocker lock(&m_mutex);
    return serializedLocked();
}

QByteArray InsightCache::serializedLocked() const
{
    QByteArray out;
    out.reserve(HeaderSize + qsizetype(m_facts.size()) * RecordSize + ChecksumSize);
    out.append(Magic, sizeof Magic);
    put<quint32>(out, Version);
    put<quint32>(out, quint32(m_facts.size()));
    for (const auto &[key, facts] : m_facts) {
        put<quint64>(out, key.device);
        put<quint64>(out, key.inode);
        put<qint64>(out, key.size);
        put<qint64>(out, key.mtimeNs);
        put<qint64>(out, facts.shotNs);
        put<quint32>(out, (facts.hasDigest ? HasDigest : 0u) | (facts.hasShotTime ? HasShotTime : 0u));
        // The spare word is written as zero and skipped when read.
        put<quint32>(out, 0);
        out.append(reinterpret_cast<const char *>(facts.digest.data()), qsizetype(facts.digest.size()));
    }
    const ContentDigest sum = ContentDigests::ofBytes(out.constData(), size_t(out.size()));
    out.append(reinterpret_cast<const char *>(sum.data()), qsizetype(sum.size()));
    return out;
}

bool InsightCache::save()
{
    QMutexLocker lock(&m_mutex);
    if (!m_changed || m_folder.isEmpty())
        return true;
    // Over the limit, every entry not looked up or put since load is dropped; used ones all stay,
    // even when still over the limit.
    if (m_facts.size() > m_keptAtMost) {
        for (auto at = m_facts.begin(); at != m_facts.end();)
            at = at->second.used ? std::next(at) : m_facts.erase(at);
    }
    // On failure m_changed stays set, so the next save tries again.
    if (!PrivateFiles::makeFolders(m_folder).ok() || !PrivateFiles::writeWhole(filePath(), serializedLocked()).ok())
        return false;
    m_changed = false;
    return true;
}

std::optional<ContentDigest> InsightCache::digest(const FileStamp &stamp) const
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_facts.find(keyOf(stamp));
    if (found == m_facts.end())
        return std::nullopt;
    // Even an entry without a digest counts as used, so pruning keeps it.
    found->second.used = true;
    if (!found->second.hasDigest)
        return std::nullopt;
    return found->second.digest;
}

void InsightCache::putDigest(const FileStamp &stamp, const ContentDigest &digest)
{
    QMutexLocker lock(&m_mutex);
    // A key not yet known gets a new entry with neither fact, then the digest.
    Facts &facts = m_facts[keyOf(stamp)];
    facts.used = true;
    // The same digest again marks no change, so save() has nothing to write.
    if (facts.hasDigest && facts.digest == digest)
        return;
    facts.hasDigest = true;
    facts.digest = digest;
    m_changed = true;
}

std::optional<qint64> InsightCache::shotTime(const FileStamp &stamp) const
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_facts.find(keyOf(stamp));
    if (found == m_facts.end())
        return std::nullopt;
    found->second.used = true;
    if (!found->second.hasShotTime)
        return std::nullopt;
    return found->second.shotNs;
}

void InsightCache::putShotTime(const FileStamp &stamp, qint64 shotNs)
{
    QMutexLocker lock(&m_mutex);
    // As with putDigest: a new key gets an empty entry, and the same time again marks no change.
    Facts &facts = m_facts[keyOf(stamp)];
    facts.used = true;
    if (facts.hasShotTime && facts.shotNs == shotNs)
        return;
    facts.hasShotTime = true;
    facts.shotNs = shotNs;
    m_changed = true;
}

size_t InsightCache::size() const
{
    QMutexLocker lock(&m_mutex);
    return m_facts.size();
}
