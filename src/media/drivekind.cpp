/*
 * Classifies the drive that holds a folder by reading a mount table in /proc/self/mountinfo
 * format. It picks the longest mount point containing the folder's path. Lines that match nothing,
 * and network or kernel file systems, give Other. A device whose sysfs `removable` flag is 1 gives
 * Removable; anything else gives Fixed. driveKindFromMountInfo takes the table text and the flag
 * lookup as arguments. probeDriveKind supplies the live table and the sysfs lookup.
 */
#include "media/drivekind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>

namespace orva {

namespace {

// File systems that are not a local disk: shares reached over a network, and the kernel's own.
constexpr std::array<const char *, 22> kNotLocal = { "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "9p", "afs",
    "ceph", "glusterfs", "davfs", "fuse.sshfs", "fuse.davfs2", "fuse.rclone", "proc", "sysfs", "devtmpfs",
    "devpts", "cgroup", "cgroup2", "debugfs", "securityfs" };

// Mount points escape blanks, tabs, new lines and backslashes as octal.
QString unescapeMountPath(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // An escape needs three characters after the backslash: "a\040b" becomes "a b". An
        // incomplete or non-octal escape is copied unchanged.
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return QString::fromUtf8(out);
}

bool isUnder(const QString &path, const QString &mountPoint)
{
    // The root contains every absolute path. Elsewhere a '/' boundary is required, so "/media/usb"
    // does not contain "/media/usb2".
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

bool sysRemovableFlag(const QString &majorMinor)
{
    // Resolves the /sys/dev/block link for the major:minor pair; empty when there is none.
    const QString device = QFileInfo(QStringLiteral("/sys/dev/block/") + majorMinor).canonicalFilePath();
    if (device.isEmpty())
        return false;
    // A partition has no flag of its own: its disk is the folder above it.
    for (const QString &folder : { device, QFileInfo(device).path() }) {
        QFile flag(folder + QStringLiteral("/removable"));
        // The first flag file that opens decides the answer, the device's own before its parent's.
        if (flag.open(QIODevice::ReadOnly))
            return flag.readAll().trimmed() == "1";
    }
    return false;
}

} // namespace

QString driveKindName(DriveKind kind)
{
    switch (kind) {
    case DriveKind::Removable:
        return QStringLiteral("removable");
    case DriveKind::Fixed:
        return QStringLiteral("fixed");
    case DriveKind::Other:
        break;
    }
    return QStringLiteral("other");
}

DriveKind driveKindFromMountInfo(const QString &folder, const QByteArray &mountInfo,
    const std::function<bool(const QString &majorMinor)> &removableFlag)
{
    // The canonical path resolves symlinks, but it is empty for a folder that does not exist. The
    // cleaned absolute path then stands in for it.
    QString path = QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    qsizetype bestLength = -1;
    QString bestDevice;
    QString bestType;
    for (const QByteArray &line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // Field 2 is major:minor and field 4 the mount point; a "-" ends the optional fields and
        // the file system type follows it. Blank or malformed lines, the empty one after the final
        // newline among them, are skipped.
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 6 || dash + 1 >= fields.size())
            continue;
        const QString mountPoint = unescapeMountPath(fields.at(4));
        // The last mount over the same point hides the ones before it.
        if (!isUnder(path, mountPoint) || mountPoint.size() < bestLength)
            continue;
        bestLength = mountPoint.size();
        bestDevice = QString::fromLatin1(fields.at(2));
        bestType = QString::fromLatin1(fields.at(dash + 1));
    }
    if (bestLength < 0)
        return DriveKind::Other;
    for (const char *type : kNotLocal) {
        if (bestType == QLatin1String(type))
            return DriveKind::Other;
    }
    // Devices with major number 0 have no block device to look up. With an empty `removableFlag`
    // the drive is reported Fixed.
    if (!bestDevice.startsWith(QLatin1String("0:")) && removableFlag && removableFlag(bestDevice))
        return DriveKind::Removable;
    return DriveKind::Fixed;
}

DriveKind probeDriveKind(const QString &folder)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return DriveKind::Other;
    // An unreadable table gives Other.
    return driveKindFromMountInfo(folder, table.readAll(), sysRemovableFlag);
}

} // namespace orva
