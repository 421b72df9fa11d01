#pragma once
// The review protocol of an authorised agency (a refusal of a form it reviewed): read from the
// agency's signed file and printed (home template Reports/uorefuse.xml). No widgets.

#include "report/report.h"

#include <QList>
#include <QString>

namespace orva {

class ConfirmCrypto;

struct UoRefuseItem
{
    QString row; // the row number
    QString elementCode;
    QString taxPayerSum;
    QString authAgencySum;
    QString differenceSum;

    bool operator==(const UoRefuseItem &) const = default;
};

struct UoRefuseProtocol
{
    QString uoname; // the agency, region or city
    QString waterbasin;
    QString formname;
    QString taxpayername;
    QString rnn;
    QString taxperiod;
    QString authempl; // the official who reviewed the form
    QString refusedate;
    QList<UoRefuseItem> items;

    // The protocol of verified content: `uorefusedata` as the root or a child of the root
    // `document`. Throws OrvaError for content that is not XML or has no protocol.
    static UoRefuseProtocol parse(const QByteArray &content);
    // The agency's signed file at `path`, verified into `tempFolder` (the verified copy is
    // removed again). Throws OrvaError: a missing file, the first failed signature's text with
    // the path, or parse's errors.
    static UoRefuseProtocol readSigned(ConfirmCrypto &crypto, const QString &path, const QString &tempFolder);
};

// The filled protocol report; ReportError when the template cannot be used.
Report uoRefuseReport(const UoRefuseProtocol &protocol, const QString &homeFolder);

} // namespace orva
