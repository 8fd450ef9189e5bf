// Replays the fuzz targets' inputs through the checks the targets run: the seed
// corpus made by fuzz/make_corpus.py and every input the fuzzers once failed on
// (fuzz/regressions). A decoder change that breaks one of them fails here,
// without clang or a fuzzing run.
//
// Each input is handed over as libFuzzer hands it: in memory of exactly its
// size, with nothing after its last byte (no terminating NUL as a QByteArray
// has), so that a read one byte past the end faults here too. With
// AddressSanitizer the memory is allocated to that size and the sanitizer
// watches both its ends; without it the input ends where a page that cannot
// be read begins, and its own pages are read-only, as an input must not be
// written to.
#include "fuzzchecks.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#define PELMORA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELMORA_ADDRESS_SANITIZER 1
#endif
#endif

class TestFuzzReplay : public QObject
{
    Q_OBJECT
private slots:
    void seedsOfEachTarget_data();
    void seedsOfEachTarget();
    void readPastTheEndFaults_data();
    void readPastTheEndFaults();
    void replay_data();
    void replay();
};

namespace {

const char *const Targets[] = {"bmp", "jpeg", "numberedname", "heif", "raw", "qtimage"};

using Check = std::function<QString(const QByteArray &)>;

Check checkFor(const QString &target)
{
    if (target == QLatin1String("bmp"))
        return FuzzChecks::bmp;
    if (target == QLatin1String("jpeg"))
        return FuzzChecks::jpeg;
    if (target == QLatin1String("heif"))
        return FuzzChecks::heif;
    if (target == QLatin1String("raw"))
        return FuzzChecks::raw;
    if (target == QLatin1String("qtimage"))
        return FuzzChecks::qtImage;
    return FuzzChecks::numberedName;
}

// An input in memory of exactly its size (see the top of this file).
class ExactInput
{
public:
    explicit ExactInput(const QByteArray &bytes) : m_size(size_t(bytes.size()))
    {
#ifdef PELMORA_ADDRESS_SANITIZER
        // The sanitizer sees no read of an allocation of no bytes: an empty
        // input gets the page that cannot be read, as without it.
        if (m_size > 0) {
            m_owned.reset(new char[m_size]);
            m_data = m_owned.get();
            std::memcpy(m_data, bytes.constData(), m_size);
            return;
        }
#endif
        const size_t page = size_t(::sysconf(_SC_PAGESIZE));
        const size_t dataPages = (m_size + page - 1) / page;
        m_length = (dataPages + 1) * page;
        void *map = ::mmap(nullptr, m_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            qFatal("no memory for an input of %zu bytes", m_size);
        m_map = static_cast<char *>(map);
        m_data = m_map + dataPages * page - m_size;
        std::memcpy(m_data, bytes.constData(), m_size);
        ::mprotect(m_map, dataPages * page, PROT_READ);
        ::mprotect(m_map + dataPages * page, page, PROT_NONE);
    }
    ~ExactInput()
    {
        if (m_map)
            ::munmap(m_map, m_length);
    }
    ExactInput(const ExactInput &) = delete;
    ExactInput &operator=(const ExactInput &) = delete;

    // The bytes, not copied: QByteArray::fromRawData adds no NUL.
    QByteArray bytes() const { return QByteArray::fromRawData(m_data, qsizetype(m_size)); }
    const char *data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    size_t m_size;
    char *m_data = nullptr;
    std::unique_ptr<char[]> m_owned;
    char *m_map = nullptr;
    size_t m_length = 0;
};

} // namespace

// The seed corpus is made before this test runs; a target with few or no
// seeds (a tool missing when it was made) would be replayed on next to
// nothing while the others hid it in a total.
void TestFuzzReplay::seedsOfEachTarget_data()
{
    QTest::addColumn<QString>("target");
    for (const char *target : Targets)
        QTest::newRow(target) << QString::fromLatin1(target);
}

void TestFuzzReplay::seedsOfEachTarget()
{
    QFETCH(QString, target);
    const QDir folder(QStringLiteral(PELMORA_FUZZ_SEEDS) + QLatin1Char('/') + target);
    const qsizetype seeds = folder.entryList(QDir::Files).size();
    QVERIFY2(seeds >= 10, qPrintable(QStringLiteral("%1 seeds in %2").arg(seeds).arg(folder.path())));
}

// The replay's memory catches what the fuzzer's would: a read of the byte
// after the input ends the process that makes it.
void TestFuzzReplay::readPastTheEndFaults_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("three bytes") << QByteArray("abc");
    QTest::newRow("a page") << QByteArray(int(::sysconf(_SC_PAGESIZE)), 'x');
    QTest::newRow("a page and one") << QByteArray(int(::sysconf(_SC_PAGESIZE)) + 1, 'x');
}

void TestFuzzReplay::readPastTheEndFaults()
{
    QFETCH(QByteArray, input);
    const ExactInput exact(input);
    QCOMPARE(exact.bytes(), input);
    QCOMPARE(static_cast<const void *>(exact.bytes().constData()), static_cast<const void *>(exact.data())); // not copied
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The sanitizer's report, or the fault, is expected: neither shown
        // nor handed to the test library's crash handler.
        ::signal(SIGSEGV, SIG_DFL);
        ::signal(SIGBUS, SIG_DFL);
        ::close(1);
        ::close(2);
        const volatile char *end = exact.data() + exact.size();
        const char past = *end;
        ::_exit(past == 0x7f ? 3 : 0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(!(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3)),
             "a read past the input's end went unnoticed");
}

void TestFuzzReplay::replay_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("file");
    for (const char *root : {PELMORA_FUZZ_SEEDS, PELMORA_FUZZ_REGRESSIONS}) {
        for (const char *target : Targets) {
            const QDir folder(QString::fromUtf8(root) + QLatin1Char('/') + QLatin1String(target));
            for (const QFileInfo &file : folder.entryInfoList(QDir::Files, QDir::Name))
                QTest::addRow("%s/%s", target, qPrintable(file.fileName())) << QString::fromLatin1(target)
                                                                          << file.absoluteFilePath();
        }
    }
}

// The most address space one replay may add. An input is decoded only when
// it is small (fuzzchecks.h); what a decoder reserves for its threads fits
// well below this, a canvas or a buffer sized by a header's false claim of
// gigabytes does not: such an input must be refused before anything is
// allocated for it, not merely fail when its memory cannot be had.
namespace {

constexpr qint64 ReplayAddressSpace = qint64(2) << 30;

// The peak of the process's address space so far (VmPeak), in bytes; -1
// where it cannot be read.
qint64 addressSpacePeak()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmPeak:"))
            return line.mid(7).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

} // namespace

void TestFuzzReplay::replay()
{
    QFETCH(QString, target);
    QFETCH(QString, file);
    QFile input(file);
    QVERIFY(input.open(QIODevice::ReadOnly));
    const ExactInput exact(input.readAll());
#ifdef PELMORA_ADDRESS_SANITIZER
    // The sanitizer's own reservations make the address space no measure.
    const QString failure = checkFor(target)(exact.bytes());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
#else
    // In a process of its own, so that its address space's peak is its own:
    // the check's failure, if any, comes back through a pipe.
    int pipeEnds[2];
    QVERIFY(::pipe(pipeEnds) == 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        const qint64 before = addressSpacePeak();
        QByteArray report = checkFor(target)(exact.bytes()).toUtf8();
        const qint64 after = addressSpacePeak();
        if (report.isEmpty() && (before < 0 || after - before > ReplayAddressSpace))
            report = "the address space grew by " + QByteArray::number((after - before) >> 20) + " MiB";
        const ssize_t written = ::write(pipeEnds[1], report.constData(), size_t(report.size()));
        ::_exit(written == report.size() ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    QByteArray report;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, n);
    ::close(pipeEnds[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0,
             qPrintable(QStringLiteral("the replay ended with status %1").arg(status)));
    QVERIFY2(report.isEmpty(), report.constData());
#endif
}

QTEST_GUILESS_MAIN(TestFuzzReplay)
#include "tst_fuzzreplay.moc"
