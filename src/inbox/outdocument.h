#pragma once
// One entry of the outgoing registry: a sent document with its state, the files received for
// it, its charge results and the amount lines of its payment registry.

#include "registry/reestramount.h"

#include <QList>
#include <QString>

#include <array>

namespace orva {

// The files received for a sent document, each a full path, empty when absent.
struct TPathOfMessage
{
    QString vkrtmessagesent;
    QString vkrtmessagedelivered;
    QString psrnconfirm;
    QString prescriptionrefuse;
    QString psrnrefuse;
    QString chdelivered;
    QString chresult;
    QString chresult1;
    QString authagencydocument;
    QString authagencyrefuse;
    QString remoteregstatus;
    QString confirmremoteregstatus;
    QString ovdsent;

    // The paths in their stored order, by position, and the element name of each.
    static constexpr int kCount = 13;
    static const char *name(int index);
    QString &at(int index);
    const QString &at(int index) const;

    bool operator==(const TPathOfMessage &other) const = default;
};

struct TChargeDetails
{
    // The sum as an exact decimal text rounded to four decimals ("1234.5678"); never empty.
    const QString &summ() const { return m_summ; }
    // From a number text ("." or ","); false, and "0", for a text that is not a number.
    bool setSumm(const QString &text);

    QString kbk;
    QString taxdate;

    bool operator==(const TChargeDetails &other) const = default;

private:
    QString m_summ = QStringLiteral("0");
};

struct TChargeErrors
{
    QString code;
    QString text;

    bool operator==(const TChargeErrors &other) const = default;
};

// The authority's charge result for a document. Stored only when it has a `makedate`.
struct TChargeInfo
{
    QString makedate;
    QString status;
    QList<TChargeDetails> chargedetails;
    QString ChargeResult;
    QList<TChargeErrors> errors;

    bool operator==(const TChargeInfo &other) const = default;
};

// States of an entry.
namespace outdocstate {
inline constexpr int Handed = 0; // handed to the delivery system
inline constexpr int Confirmed = 2;
inline constexpr int Refused = 3;
inline constexpr int DeliveryError = 5;
inline constexpr int Delivered = 6;
inline constexpr int Sent = 11;
inline constexpr int NotANumber = 13; // the file held a state that is not a number
inline constexpr int AgencySigned = 14;
inline constexpr int AgencyRefused = 15;
inline constexpr int PreparedForAgency = 17;
inline constexpr int RegistrationResult3 = 20;
inline constexpr int RegistrationResult1 = 21;
inline constexpr int Forwarded = 22;
} // namespace outdocstate

class TDocument
{
public:
    QString date; // of the send, "dd.mm.yyyy"
    QString name;
    QString serverreferens;
    int state = outdocstate::Handed;
    QString terror;
    QString id;
    QString VKRTID;
    QString ownerid;
    QString rvkid;
    QString code;
    QString ver;
    QString period;
    QString NCode;
    QString RNN;
    QString currcode;
    QString date_time;
    QString vidFNO;
    // The `ver` written on the charge-delivered and the two charge-result paths.
    QString chdeliveredVer;
    QString chresultVer;
    QString chresult1Ver;
    TPathOfMessage PathOfMessage;
    std::array<TChargeInfo, 2> chargeInfo;
    QList<TReestrAmount> reestr;
    QString status; // the last charge result code
    QString recipclient;
    QString recipapp;
    QString recipsession;
    QString recipname;
    QString orderreference;
    QString certificatereference;

    bool operator==(const TDocument &other) const = default;
};

} // namespace orva
