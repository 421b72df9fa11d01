#pragma once
// The kind of drive a folder lives on, which decides how signed documents are written to it: a
// removable disk is asked for part by part, a fixed one is written at once, and nothing is
// written anywhere else (network shares, pseudo file systems).

#include <QString>

#include <functional>

namespace orva {

enum class DriveKind { Removable, Fixed, Other };

// "removable", "fixed", "other".
QString driveKindName(DriveKind kind);

// Tells the kind of drive of a folder; tests and orva-cli put their own in.
using DriveProbe = std::function<DriveKind(const QString &folder)>;

// The system's answer: removable when the mount that holds the folder sits on a block device
// whose "removable" flag is set (on the disk or its parent disk), other for network and pseudo
// file systems, fixed for every other local file system.
DriveKind probeDriveKind(const QString &folder);

// The same decision from the text of a mountinfo table and a reader of the block device's
// removable flag ("MAJ:MIN" → flag; nothing known answers false).
DriveKind driveKindFromMountInfo(const QString &folder, const QByteArray &mountInfo,
    const std::function<bool(const QString &majorMinor)> &removableFlag);

} // namespace orva
