// The kind of drive a folder is on, from the mount table and the block device's flag.

#include "media/drivekind.h"
#include "testregistry.h"

#include <QDir>
#include <QTest>

using namespace orva;

class TestDriveKind : public QObject
{
    Q_OBJECT

private slots:
    void fromMountInfo_data()
    {
        // Each row gives a folder and the name that driveKindName must return for the drive kind
        // found for it in the fixed table below.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("kind");
        QTest::newRow("root on overlay") << "/home/user/docs" << "fixed";
        QTest::newRow("stick partition, flag on its disk") << "/media/user/STICK/out" << "removable";
        QTest::newRow("the stick's mount point itself") << "/media/user/STICK" << "removable";
        // STICK2 is not under /media/user/STICK, so a match must end at a path separator and not
        // at any shared prefix; this folder falls back to the root mount, which is fixed.
        QTest::newRow("a name that only starts like the mount") << "/media/user/STICK2" << "fixed";
        QTest::newRow("second disk, not removable") << "/data/reports" << "fixed";
        QTest::newRow("network share") << "/mnt/share/x" << "other";
        QTest::newRow("blank in the mount point") << "/media/user/MY DISK/a" << "removable";
        QTest::newRow("later mount hides the earlier") << "/mnt/over/x" << "other";
        QTest::newRow("proc") << "/proc/1" << "other";
    }
    void fromMountInfo()
    {
        QFETCH(QString, folder);
        QFETCH(QString, kind);
        // Lines follow the mountinfo layout: the third field is the device number, the fifth the
        // mount point (a blank written as \040), and the fields after the lone dash give
        // filesystem type and source; the two /mnt/over entries check that the later one decides,
        // and the last line must be skipped without failing the parse.
        const QByteArray table = "21 1 0:30 / / rw,relatime - overlay overlay rw\n"
                                 "22 21 0:5 / /proc rw - proc proc rw\n"
                                 "30 21 8:17 / /media/user/STICK rw,nosuid shared:5 - vfat /dev/sdb1 rw\n"
                                 "31 21 8:33 / /media/user/MY\\040DISK rw - exfat /dev/sdc1 rw\n"
                                 "32 21 8:2 / /data rw - ext4 /dev/sda2 rw\n"
                                 "33 21 0:50 / /mnt/share rw - nfs4 server:/share rw\n"
                                 "34 21 8:2 / /mnt/over rw - ext4 /dev/sda2 rw\n"
                                 "35 34 0:51 / /mnt/over rw - cifs //srv/x rw\n"
                                 "garbage line\n";
        // True only for 8:17 and 8:33, the devices of the stick and of MY DISK, so every other
        // block device counts as not removable.
        const auto removable = [](const QString &device) { return device == QLatin1String("8:17") || device == QLatin1String("8:33"); };
        QCOMPARE(driveKindName(driveKindFromMountInfo(folder, table, removable)), kind);
    }

    // The running system answers something sensible for the temporary folder.
    void probeOfTemp()
    {
        // Checks only that the live mount table does not yield Other here; the exact kind depends
        // on the machine.
        QVERIFY(probeDriveKind(QDir::tempPath()) != DriveKind::Other);
    }
};

ORVA_REGISTER_TEST(TestDriveKind)
#include "tst_drivekind.moc"
