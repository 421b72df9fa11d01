// Compression of whole files and their part sets: sizes, headers, order, damaged data.

#include "media/compress.h"
#include "media/mediaprompts.h"
#include "media/partfiles.h"
#include "foundation/atomicsave.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

#include <cerrno>
#include <functional>
#include <vector>

using namespace orva;
using orva::test::readFile;
using orva::test::writeFile;

namespace {

// Answers OK (or what `answers` says, in order) and can change the disk before answering.
class ScriptedPrompts : public MediaPrompts
{
public:
    // Texts passed to inform, in call order.
    QStringList informed;
    // Texts passed to retry, in call order, recorded before the hook runs.
    QStringList asked;
    QList<bool> answers;
    // Runs inside retry before the answer is returned, so a test can swap the folder's contents
    // the way a user swaps disks.
    std::function<void()> beforeAnswer;

    void inform(const QString &text) override { informed.append(text); }
    bool retry(const QString &text) override
    {
        asked.append(text);
        if (beforeAnswer)
            beforeAnswer();
        // Scripted answers are used up front first; once none are left, every further prompt
        // answers yes.
        return answers.isEmpty() ? true : answers.takeFirst();
    }
    // Keeps the preset, so a split never stops to ask for a part size.
    std::optional<qint64> askPartSize(const QString &, const QString &, qint64 preset) override { return preset; }
};

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    // Seeded, so the same size and seed always give the same bytes.
    QRandomGenerator generator(seed);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

QByteArray zlibCompress(const QByteArray &data, int level = Z_BEST_COMPRESSION)
{
    // compressBound is the largest stream zlib can produce for this input, so a single compress2
    // call always has room; the buffer is then cut to the real length.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
            uLong(data.size()), level)
        != Z_OK)
        return {};
    out.truncate(qsizetype(size));
    return out;
}

// Random content whose zlib stream at level 9 is exactly `compressedSize` bytes.
QByteArray contentCompressingTo(qint64 compressedSize)
{
    // Random bytes at level 9 go into stored blocks, costing a 2-byte zlib header, a 5-byte block
    // header and a 4-byte Adler-32, so 11 bytes under the target is the first guess.
    qsizetype size = compressedSize - 11;
    for (int attempt = 0; attempt < 8; ++attempt) {
        // The seed is the target size, so a given target always produces the same content.
        const QByteArray data = randomBytes(size, quint32(compressedSize));
        const qint64 got = zlibCompress(data).size();
        if (got == compressedSize)
            return data;
        // Moves the input size by the miss, for instance 1047 bytes asked and 1049 got shrinks the
        // next attempt by 2.
        size += qsizetype(compressedSize - got);
    }
    // An empty result after eight misses makes the caller's isEmpty check fail the test.
    return {};
}

QByteArray header(quint16 signature, quint16 partNo, quint16 partCount, const QByteArray &setId)
{
    // Signature, part number and part count as little-endian 16-bit values take the first six
    // bytes.
    QByteArray bytes(6, '\0');
    qToLittleEndian<quint16>(signature, bytes.data());
    qToLittleEndian<quint16>(partNo, bytes.data() + 2);
    qToLittleEndian<quint16>(partCount, bytes.data() + 4);
    // The set id is padded with zero bytes or cut to exactly 16, so every header is 22 bytes long.
    return bytes + setId.leftJustified(16, '\0', true);
}

QStringList filesIn(const QString &folder)
{
    // Includes hidden files, so a hidden leftover in Temp or on the medium still fails an
    // emptiness check.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestParts : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Temp and media are made again for each test function, inside one temporary folder that
        // lives as long as the test object.
        m_temp = m_dir.filePath(QStringLiteral("Temp"));
        m_media = m_dir.filePath(QStringLiteral("media"));
        QDir(m_dir.path()).mkpath(QStringLiteral("Temp"));
        QDir(m_dir.path()).mkpath(QStringLiteral("media"));
    }
    void cleanup()
    {
        QDir(m_temp).removeRecursively();
        QDir(m_media).removeRecursively();
        // Removes the second disk folder too, in case a test failed before moving it.
        QDir(m_dir.filePath(QStringLiteral("second"))).removeRecursively();
    }

    // Our stream inflates with a standard zlib, and a standard stream inflates with ours.
    void zlibRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("<document id=\"{A}\">").repeated(5000);
        // More than one read slice, so the stream crosses slices in both directions.
        QTest::newRow("two slices of random bytes") << randomBytes(TCompress::kSliceBytes + 4321, 7);
    }
    void zlibRoundTrip()
    {
        QFETCH(QByteArray, content);
        const QString source = m_dir.filePath(QStringLiteral("decl.ovz"));
        writeFile(source, content);
        // Compression writes its result into the given Temp folder with the .ovz suffix, as the
        // next two checks require.
        const QString packed = TCompress::Compress(source, m_temp);
        QCOMPARE(QFileInfo(packed).suffix(), QStringLiteral("ovz"));
        QCOMPARE(QFileInfo(packed).path(), m_temp);
        const QByteArray stream = readFile(packed);
        QCOMPARE(stream.at(0), char(0x78));
        QCOMPARE(quint8(stream.at(1)), quint8(0xDA)); // the header of level 9
        // One spare byte gives empty content a buffer, and output longer than the content shows up
        // as a size or return-code mismatch.
        std::vector<Bytef> plain(size_t(content.size()) + 1);
        uLongf plainSize = uLongf(plain.size());
        QCOMPARE(uncompress(plain.data(), &plainSize, reinterpret_cast<const Bytef *>(stream.constData()), uLong(stream.size())),
            Z_OK);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(plain.data()), qsizetype(plainSize)), content);

        // Replacing the file with a level 1 stream checks that decompression does not depend on
        // the level it wrote itself.
        writeFile(packed, zlibCompress(content, 1));
        const QString unpacked = TCompress::Decompress(packed, m_temp);
        QCOMPARE(readFile(unpacked), content);
    }

    // Damaged input is refused and leaves nothing behind.
    void damagedStreamRefused_data()
    {
        QTest::addColumn<QByteArray>("stream");
        // A valid stream of repeated text is the base each damaged row is made from.
        const QByteArray good = zlibCompress(QByteArray("signed document ").repeated(2000));
        QTest::newRow("truncated") << good.left(good.size() / 2);
        QTest::newRow("trailing bytes") << good + "junk";
        QByteArray flipped = good;
        flipped[flipped.size() - 2] = char(flipped.at(flipped.size() - 2) ^ 0x55); // the checksum
        QTest::newRow("checksum") << flipped;
        QTest::newRow("not zlib") << QByteArray("PK\x03\x04 not a zlib stream");
        QTest::newRow("empty") << QByteArray();
    }
    void damagedStreamRefused()
    {
        QFETCH(QByteArray, stream);
        const QString packed = m_dir.filePath(QStringLiteral("packed.z"));
        writeFile(packed, stream);
        // Every damaged case must throw CompressError and leave Temp with no partial output.
        QVERIFY_THROWS_EXCEPTION(CompressError, TCompress::Decompress(packed, m_temp));
        QCOMPARE(filesIn(m_temp), QStringList());
    }

    // A small stream of zeros that would inflate to 512 MiB is stopped by the ratio long
    // before that, and Temp is as it was.
    void zeroBombRefused()
    {
        const QString packed = m_dir.filePath(QStringLiteral("bomb.z"));
        {
            QFile out(packed);
            QVERIFY(out.open(QIODevice::WriteOnly));
            z_stream stream {};
            QCOMPARE(deflateInit(&stream, 1), Z_OK);
            // 512 rounds of one mebibyte of zeros give the 512 MiB that the stream would inflate
            // to.
            const std::vector<Bytef> zeros(1 << 20, 0);
            std::vector<Bytef> buffer(1 << 16);
            for (int mebibyte = 0; mebibyte < 512; ++mebibyte) {
                stream.next_in = const_cast<Bytef *>(zeros.data());
                stream.avail_in = uInt(zeros.size());
                // Only the last round finishes the stream, so the output is one zlib stream and
                // not 512.
                const int flush = mebibyte == 511 ? Z_FINISH : Z_NO_FLUSH;
                do {
                    stream.next_out = buffer.data();
                    stream.avail_out = uInt(buffer.size());
                    deflate(&stream, flush);
                    out.write(reinterpret_cast<const char *>(buffer.data()), qint64(buffer.size() - stream.avail_out));
                } while (stream.avail_out == 0);
            }
            deflateEnd(&stream);
        }
        // The whole stream stays under 4 MiB, so only the inflation ratio, not the input size, can
        // stop it.
        QVERIFY(QFileInfo(packed).size() < 4 << 20);
        // A file already in Temp checks that the refusal removes only its own output.
        writeFile(m_temp + QStringLiteral("/keep.txt"), "x");
        QElapsedTimer timer;
        timer.start();
        try {
            TCompress::Decompress(packed, m_temp);
            QFAIL("the stream was inflated");
        } catch (const CompressError &error) {
            // The error text must name the number 200.
            QVERIFY2(error.message().contains(QStringLiteral("200")), qPrintable(error.message()));
        }
        QCOMPARE(filesIn(m_temp), QStringList { QStringLiteral("keep.txt") });
    }

    void partCount_data()
    {
        QTest::addColumn<qint64>("compressed");
        QTest::addColumn<qint64>("partSize");
        QTest::addColumn<int>("parts"); // 0: refused
        // With part size 1024 each part carries 1046 data bytes, so 1046 fits one part and 1047
        // needs two.
        QTest::newRow("exactly L + 22") << qint64(1046) << qint64(1024) << 1;
        QTest::newRow("L + 23") << qint64(1047) << qint64(1024) << 2;
        QTest::newRow("media size, exactly") << qint64(1439022) << kMediaPartSize << 1;
        QTest::newRow("part size below 1024") << qint64(100) << qint64(1023) << 0;
        QTest::newRow("zero part size") << qint64(100) << qint64(0) << 0;
        // The header stores the count in 16 bits, so 65535 parts of 1046 bytes is the largest set;
        // one more byte would need 65536 and is refused.
        QTest::newRow("65535 parts") << qint64(65535) * 1046 << qint64(1024) << 65535;
        QTest::newRow("65536 parts") << qint64(65535) * 1046 + 1 << qint64(1024) << 0;
    }
    void partCount()
    {
        QFETCH(qint64, compressed);
        QFETCH(qint64, partSize);
        QFETCH(int, parts);
        // A count of 0 in the row means partCountFor must throw MediaError instead of answering.
        if (parts == 0)
            QVERIFY_THROWS_EXCEPTION(MediaError, TDevideFileManager::partCountFor(compressed, partSize));
        else
            QCOMPARE(TDevideFileManager::partCountFor(compressed, partSize), parts);
    }

    // A part carries the part size plus 22 bytes of data: a compressed file of L + 22 bytes
    // is one part, one byte more gives a second part with one data byte.
    void splitSizes_data()
    {
        QTest::addColumn<qint64>("compressed");
        QTest::addColumn<QList<qint64>>("partFileSizes");
        // The part file is 1068 bytes: the 22-byte header plus 1046 data bytes.
        QTest::newRow("exactly L + 22") << qint64(1046) << QList<qint64> { 1068 };
        // The second file is 23 bytes: the header plus the single data byte left over.
        QTest::newRow("one byte more") << qint64(1047) << QList<qint64> { 1068, 23 };
    }
    void splitSizes()
    {
        QFETCH(qint64, compressed);
        QFETCH(QList<qint64>, partFileSizes);
        const QByteArray content = contentCompressingTo(compressed);
        QVERIFY(!content.isEmpty());
        const QString source = m_dir.filePath(QStringLiteral("decl.ovz"));
        writeFile(source, content);
        TDevideFileManager manager(kOwnPartSignature, m_temp);
        // A fixed drive takes every part without prompts, so no MediaPrompts object is passed.
        const SplitOutcome outcome = manager.Split(source, m_media, 1024, DriveKind::Fixed);
        QCOMPARE(outcome.parts.size(), partFileSizes.size());
        for (qsizetype i = 0; i < partFileSizes.size(); ++i) {
            QCOMPARE(QFileInfo(outcome.parts.at(i)).fileName(), QStringLiteral("decl.ovz.part%1").arg(i + 1));
            QCOMPARE(QFileInfo(outcome.parts.at(i)).size(), partFileSizes.at(i));
        }
        QCOMPARE(filesIn(m_temp), QStringList()); // the compressed file is gone
        const AssembleOutcome back = manager.Assemble(m_media);
        QCOMPARE(back.messages, QStringList());
        QCOMPARE(back.files.size(), 1);
        QCOMPARE(readFile(back.files.first()), content);
        // The rebuilt file lands in the manager's Temp folder with the .ovz ending.
        QVERIFY(back.files.first().startsWith(m_temp));
        QVERIFY(back.files.first().endsWith(QLatin1String(".ovz")));
    }

    // Sets as found on a medium: parts by number whatever the file names, missing and broken
    // parts, another signature, two sets of the same name.
    void assemble_data()
    {
        // In a layout entry the part after the slashes may carry @ with another signature and a
        // trailing ! that alters the data; a raw entry writes only the first n header bytes.
        QTest::addColumn<QStringList>("layout"); // file name: "set/part/count" or "raw:<bytes>"
        QTest::addColumn<quint16>("signature");
        QTest::addColumn<int>("files");
        QTest::addColumn<QStringList>("messages"); // substrings, one per failed set
        QTest::addColumn<int>("rejected");
        QTest::newRow("order 2, 1, 3 by name") << QStringList { "a=A/2/3", "b=A/1/3", "c=A/3/3" } << kOwnPartSignature << 1
                                               << QStringList() << 0;
        QTest::newRow("part 2 missing") << QStringList { "decl.ovz.part1=A/1/3", "decl.ovz.part3=A/3/3" } << kOwnPartSignature
                                        << 0 << QStringList { "Не найдена часть 2 набора decl.ovz" } << 0;
        // A part whose signature differs from the scan is left out silently: no file, no message
        // and no rejection.
        QTest::newRow("254 ignored by a 255 scan") << QStringList { "decl.ovz.part1=A/1/1@254" } << kOwnPartSignature << 0
                                                   << QStringList() << 0;
        QTest::newRow("255 ignored by a 254 scan") << QStringList { "decl.ovz.part1=A/1/1" } << kAgencyPartSignature << 0
                                                   << QStringList() << 0;
        // Ten bytes are shorter than the 22-byte header, so the file is rejected and no set forms.
        QTest::newRow("10-byte part") << QStringList { "decl.ovz.part1=raw10" } << kOwnPartSignature << 0 << QStringList() << 1;
        QTest::newRow("part number 0") << QStringList { "decl.ovz.part0=A/0/1" } << kOwnPartSignature << 0 << QStringList() << 1;
        // x.part3 claims part 3 of a one-part set and is rejected, while part 1 still rebuilds set
        // A.
        QTest::newRow("part number above count") << QStringList { "decl.ovz.part1=A/1/1", "x.part3=A/3/1" } << kOwnPartSignature
                                                 << 1 << QStringList() << 1;
        // An identical duplicate of part 1 is accepted once, so the set is still complete.
        QTest::newRow("same part twice, identical") << QStringList { "a=A/1/2", "b=A/1/2", "c=A/2/2" } << kOwnPartSignature << 1
                                                    << QStringList() << 0;
        QTest::newRow("same number, different data")
            << QStringList { "a=A/1/2", "b=A/1/2!", "c=A/2/2" } << kOwnPartSignature << 0
            << QStringList { "часть 1 набора a есть в двух разных файлах" } << 0;
        // Parts of one set id that give different counts fail the set with a message.
        QTest::newRow("counts disagree") << QStringList { "a=A/1/2", "b=A/2/3" } << kOwnPartSignature << 0
                                         << QStringList { "разное число частей" } << 0;
        // Different set ids under one file name make two sets and two rebuilt files.
        QTest::newRow("two sets of the same name")
            << QStringList { "decl.ovz.part1=A/1/1", "decl.ovz.part1 (copy)=B/1/1" } << kOwnPartSignature << 2 << QStringList()
            << 0;
    }
    void assemble()
    {
        QFETCH(QStringList, layout);
        QFETCH(quint16, signature);
        QFETCH(int, files);
        QFETCH(QStringList, messages);
        QFETCH(int, rejected);

        // Each set letter stands for its own content, compressed and cut in three slices.
        QHash<QString, QByteArray> contents;
        QHash<QString, QByteArray> streams;
        for (const QString &entry : layout) {
            const QString name = entry.section(QLatin1Char('='), 0, 0);
            const QString spec = entry.section(QLatin1Char('='), 1);
            if (spec.startsWith(QLatin1String("raw"))) {
                // The short file starts with a header carrying the scan's own signature, so its
                // length alone decides its rejection.
                writeFile(m_media + QLatin1Char('/') + name, header(signature, 1, 1, {}).left(spec.mid(3).toInt()));
                continue;
            }
            const QString set = spec.section(QLatin1Char('/'), 0, 0);
            const int number = spec.section(QLatin1Char('/'), 1, 1).toInt();
            QString countText = spec.section(QLatin1Char('/'), 2, 2);
            quint16 partSignature = kOwnPartSignature;
            if (countText.contains(QLatin1Char('@'))) {
                partSignature = quint16(countText.section(QLatin1Char('@'), 1).toInt());
                countText = countText.section(QLatin1Char('@'), 0, 0);
            }
            const bool altered = countText.endsWith(QLatin1Char('!'));
            countText.remove(QLatin1Char('!'));
            const int count = countText.toInt();
            if (!contents.contains(set)) {
                // The first letter of the set name seeds the random bytes, so each set has
                // different content.
                contents[set] = QByteArray("content of set ") + set.toLatin1() + randomBytes(3000, quint32(set.at(0).unicode()));
                streams[set] = zlibCompress(contents[set]);
            }
            const QByteArray &stream = streams[set];
            // Adding one to the slice makes count slices cover the whole stream, for example a
            // 3011-byte stream cut in three gives slices of 1004, 1004 and 1003 bytes.
            const qsizetype slice = stream.size() / count + 1;
            // A number outside 1..count gets one byte of data, since no slice belongs to it.
            QByteArray data = number >= 1 && number <= count ? stream.mid((number - 1) * slice, slice) : QByteArray("x");
            if (altered)
                data[0] = char(data.at(0) ^ 1);
            writeFile(m_media + QLatin1Char('/') + name, header(partSignature, quint16(number), quint16(count),
                                                        QByteArray("set-").append(set.toLatin1())) + data);
        }

        TDevideFileManager manager(signature, m_temp);
        const AssembleOutcome outcome = manager.Assemble(m_media);
        // Rejected counts only files refused as broken parts, not parts of other signatures.
        QCOMPARE(manager.Rejected.size(), rejected);
        QCOMPARE(outcome.files.size(), files);
        QCOMPARE(outcome.messages.size(), messages.size());
        for (qsizetype i = 0; i < messages.size(); ++i)
            QVERIFY2(outcome.messages.at(i).contains(messages.at(i)), qPrintable(outcome.messages.at(i)));
        QSet<QByteArray> produced;
        for (const QString &file : outcome.files) {
            QVERIFY(file.startsWith(m_temp));
            produced.insert(readFile(file));
        }
        // Comparing distinct contents with the file count catches two outputs holding the same
        // data.
        QCOMPARE(produced.size(), files); // two sets of one name give two different files
        for (const QByteArray &content : std::as_const(produced))
            QVERIFY(std::find(contents.cbegin(), contents.cend(), content) != contents.cend());
        // Only the produced files are left in Temp.
        QCOMPARE(filesIn(m_temp).size(), files);
    }

    // A set spread over two disks: the second is put in when the prompt asks for part 2.
    void removableSetOverTwoDisks()
    {
        const QByteArray content = randomBytes(5000, 3);
        const QString source = m_dir.filePath(QStringLiteral("decl.ovz"));
        writeFile(source, content);
        const QString second = m_dir.filePath(QStringLiteral("second"));
        QDir().mkpath(second);
        TDevideFileManager manager(kOwnPartSignature, m_temp);
        ScriptedPrompts splitting;
        const SplitOutcome split = manager.Split(source, second, 1024, DriveKind::Removable, &splitting);
        // About 5011 compressed bytes at 1046 data bytes per part need five parts.
        QCOMPARE(split.parts.size(), 5);
        // A removable drive gives one notice per part, and the second names part 2.
        QCOMPARE(splitting.informed.size(), 5);
        QVERIFY(splitting.informed.at(1).contains(QLatin1String("2")));
        // Disk one holds parts 1 and 2, disk two the rest.
        for (const QString &name : { QStringLiteral("decl.ovz.part1"), QStringLiteral("decl.ovz.part2") })
            QVERIFY(QFile::rename(second + QLatin1Char('/') + name, m_media + QLatin1Char('/') + name));

        ScriptedPrompts prompts;
        // The hook empties the media folder and moves the second disk into its place, as if the
        // disk were changed while the prompt was open.
        prompts.beforeAnswer = [this, &second] {
            QDir(m_media).removeRecursively();
            QVERIFY(QFile::rename(second, m_media));
        };
        const AssembleOutcome outcome = manager.AssembleRemovable(m_media, prompts);
        // Parts 1 and 2 are found first, so exactly one prompt asks for part 3 and the rest are
        // found after the swap.
        QCOMPARE(prompts.asked.size(), 1);
        QVERIFY2(prompts.asked.first().contains(QStringLiteral("Не найдена часть 3 набора decl.ovz")),
            qPrintable(prompts.asked.first()));
        QCOMPARE(outcome.messages, QStringList());
        QCOMPARE(outcome.files.size(), 1);
        QCOMPARE(readFile(outcome.files.first()), content);
        // Temp holds only the rebuilt file, with no partial file left over.
        QCOMPARE(filesIn(m_temp).size(), 1);
    }

    // Cancelling the disk prompt half-way removes the partial file.
    void removableCancelRemovesPartial()
    {
        const QString source = m_dir.filePath(QStringLiteral("decl.ovz"));
        writeFile(source, randomBytes(3000, 4));
        TDevideFileManager manager(kOwnPartSignature, m_temp);
        ScriptedPrompts splitting;
        // 3000 random bytes compress to about 3011, which needs three parts of 1046.
        QCOMPARE(manager.Split(source, m_media, 1024, DriveKind::Removable, &splitting).parts.size(), 3);
        QVERIFY(QFile::remove(m_media + QStringLiteral("/decl.ovz.part3")));
        ScriptedPrompts prompts;
        // Answering no to the prompt for part 3 cancels the assembly.
        prompts.answers = { false };
        const AssembleOutcome outcome = manager.AssembleRemovable(m_media, prompts);
        QVERIFY(outcome.cancelled);
        QCOMPARE(outcome.files, QStringList());
        QCOMPARE(filesIn(m_temp), QStringList());
    }

    // A failed write on a removable disk is offered again; Cancel abandons the split.
    void removableWriteRetry_data()
    {
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<int>("parts");
        QTest::newRow("retried") << QList<bool> { true } << 3;
        QTest::newRow("cancelled") << QList<bool> { false } << 0;
    }
    void removableWriteRetry()
    {
        QFETCH(QList<bool>, answers);
        QFETCH(int, parts);
        const QString source = m_dir.filePath(QStringLiteral("decl.ovz"));
        writeFile(source, randomBytes(3000, 5));
        TDevideFileManager manager(kOwnPartSignature, m_temp);
        ScriptedPrompts prompts;
        prompts.answers = answers;
        // Makes the write of part 1 fail as with a full disk, so the removable drive prompts for a
        // retry.
        injectSaveFault(SaveStep::Write, QStringLiteral("decl.ovz.part1"), ENOSPC);
        const SplitOutcome outcome = manager.Split(source, m_media, 1024, DriveKind::Removable, &prompts);
        // Cleared right after the split, so the fault cannot reach later tests.
        clearSaveFaults();
        QCOMPARE(prompts.asked.size(), 1);
        // A yes gives all three parts, while a no cancels with no parts listed; either way there
        // is exactly one prompt.
        QCOMPARE(outcome.cancelled, parts == 0);
        QCOMPARE(outcome.parts.size(), parts);
        QCOMPARE(filesIn(m_temp), QStringList());
    }

    void otherDriveRefused()
    {
        const QString source = m_dir.filePath(QStringLiteral("decl.ovz"));
        writeFile(source, "x");
        TDevideFileManager manager(kOwnPartSignature, m_temp);
        // A drive of kind Other is refused with MediaError before any part or compressed file is
        // written.
        QVERIFY_THROWS_EXCEPTION(MediaError, manager.Split(source, m_media, kMediaPartSize, DriveKind::Other));
        QCOMPARE(filesIn(m_media), QStringList());
        QCOMPARE(filesIn(m_temp), QStringList());
    }

private:
    // Holds the Temp, media and second folders, plus the source files each test writes.
    QTemporaryDir m_dir;
    QString m_temp;
    QString m_media;
};

ORVA_REGISTER_TEST(TestParts)
#include "tst_parts.moc"
