#pragma once
// The print of the authority's refusal of version 2: the refusal received for a sent document,
// verified again, with the document's registry data and the taxpayer's name, as the report
// objects RNN, Name, NC, Code, Period, Text and Sign (home template Reports/refusal.xml). No
// widgets: the queue's preview shows it, orva-cli and the tests print it.

#include "report/report.h"

#include <QString>

namespace orva {

class ConfirmCrypto;
class TOutDocManager;

class TRefusePrintData
{
public:
    // The code a verification may report without the refusal losing its value: the signer's
    // certificate could not be checked against a current revocation list.
    static constexpr int kToleratedVerifyCode = 326;

    TRefusePrintData(TOutDocManager &registry, ConfirmCrypto &crypto, QString tempFolder);

    // Reads the refusal of `docId`'s entry; `organisationName` is the current user's. False
    // (logged) when the entry, its refusal file, a valid signature or the link is missing.
    bool Load(const QString &docId, const QString &organisationName);
    bool ready() const { return m_ready; }

    // The filled report; ReportError ("Ошибка формирования отчета. Возможно причина в
    // некорректных данных.") when the template does not take the data.
    Report report(const QString &homeFolder) const;

    QString RNN;
    QString Name;
    QString NC;
    QString Code;
    QString Period;
    QString Text;
    QString Sign;

private:
    bool fail(const QString &logLine);

    TOutDocManager &m_registry;
    ConfirmCrypto &m_crypto;
    QString m_tempFolder;
    bool m_ready = false;
};

} // namespace orva
