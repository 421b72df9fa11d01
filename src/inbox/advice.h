#pragma once
// Electronic advices on the violations a desk audit found: the reader of an advice file (the
// verified content of a signed file, received or brought on media) and the import of a media
// file into the notice list.

#include "inbox/notice.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace orva {

class TDisp;
class TRemoteNoticeList;

struct AdviceViolation
{
    QString troubleId;
    QString description;
};

// Further details of a violation: its fields in file order.
struct AdviceDetail
{
    QString troubleId;
    NoticeAttributes fields;
};

struct TAdvice
{
    QString uvedprnum; // the notice's registration number
    QString rnn;
    QString taxPayerName;
    QString ccTaxPeriod; // the desk audit: cc@taxperiod, cc@id, cc@name
    QString ccId;
    QString ccName;
    QString createDate;
    QString periodType; // taxperiod: type, rdate, kvartal, month, year
    QString periodRdate;
    QString periodQuarter;
    QString periodMonth;
    QString periodYear;
    QString udate;
    QString dateFrom;
    QString dateTo;
    QString declarationType; // dekl_type
    QString docType;
    QList<AdviceViolation> violations;
    QList<AdviceDetail> details;

    // The tax period as shown: type, date, quarter with " квартал", month, year.
    QString periodText() const;
    // "c " + from + " по " + to.
    QString rangeText() const;
    // The details of one violation.
    QList<AdviceDetail> detailsOf(const QString &troubleId) const;
};

namespace advicefile {

// Larger files are refused.
inline constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

// The advices of a verified advice file: `message`/`document` or a root `document` that is
// one advice (it has `uvedprnum`) or holds one advice per child element. Values are read from
// an attribute of the name, else from a child element of the name. Throws XMLError or
// FileError naming the source for what is not such a file.
QList<TAdvice> parse(const QByteArray &bytes, const QString &sourceName = {});

// The advices of a file as stored: plain XML is read as it is; a signed file is verified
// through `disp` first (the verified copy goes to `tempFolder` and is removed). Throws
// OrvaError with the reason, a failed signature's text among them.
QList<TAdvice> read(const QString &path, TDisp *disp, const QString &tempFolder);

// The verified content of a signed file; throws OrvaError with the first failed result's text.
QByteArray verifiedContent(const QString &path, TDisp &disp, const QString &tempFolder);

} // namespace advicefile

struct AdviceImportResult
{
    int taken = 0; // advices put into the list
    int skipped = 0; // advices without a number
    QStringList warnings; // advices of another taxpayer
    QString copy; // where the file was copied
};

// Takes the advices of a signed file from removable media into the list: the file is
// verified, copied once to `repositoryFolder`/Notice/<GUID>, and every advice with a number
// becomes a notice in state 4 pointing to the copy (found by number or added). Advices
// without a number are skipped with a log line. The list is saved. Throws OrvaError with
// nothing changed (no copy, the list as it was) when any step fails.
AdviceImportResult importAdviceFromMedia(TRemoteNoticeList &list, TDisp &disp, const QString &file,
    const QString &repositoryFolder, const QString &tempFolder);

} // namespace orva
