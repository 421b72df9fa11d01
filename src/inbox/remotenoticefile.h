#pragma once
// The notice list's file, remotenotice.xml: its one reader and its one writer. Every
// `remote_notice` element is read as its attribute list, in file order, so that notices of
// other taxpayers and attributes of newer writers go back into the file unchanged.

#include "inbox/notice.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace orva::remotenoticefile {

// Larger files are refused before they are read.
inline constexpr qint64 kMaxBytes = qint64(1) << 30;

// Every `remote_notice` of the file. Throws TSAXParseError naming the file, line and column
// for a file that is not well-formed, and FileError for a root other than `remotenoticelist`
// or a file above kMaxBytes.
QList<NoticeAttributes> read(const QString &path);
QList<NoticeAttributes> parse(const QByteArray &bytes, const QString &sourceName = {});

// The file's bytes: the declaration, the root and one empty element per notice. Characters
// XML cannot carry are written as U+FFFD.
QByteArray write(const QList<NoticeAttributes> &notices);

// The value of one attribute; empty when it is missing.
QString value(const NoticeAttributes &attributes, QLatin1StringView name);

TNotice toNotice(const NoticeAttributes &attributes);
NoticeAttributes fromNotice(const TNotice &notice);

} // namespace orva::remotenoticefile
