#pragma once
// One notice of a desk audit: the authority tells the taxpayer that an electronic advice on the
// violations it found can be obtained, and the advice later arrives here or on media.

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

namespace orva {

using NoticeAttributes = QList<QPair<QString, QString>>;

namespace noticestate {
inline constexpr int New = 1; // written by the delivering component, not yet shown
inline constexpr int Shown = 2; // the warning showed it to the user
inline constexpr int AdviceReceived = 3; // the advice came electronically
inline constexpr int AdviceFromMedia = 4; // the advice was taken from removable media
} // namespace noticestate

struct TNotice
{
    QString regnum; // 18 characters; characters 5 to 12 are the notice date as ddmmyyyy
    QString rnn;
    QString name;
    // The two path attributes are named the other way round in the file, and other programs
    // write the file too: `noticepath` holds the advice file, `advicepath` the notice file.
    QString noticepath;
    QString advicepath;
    int state = noticestate::New;
    QString cc_taxperiod;
    QString cc_date;
    QString cc_number;
    QString cc_type;
    QString advice_num;
    QString advice_date;
    int isconfirmed = 0;
    QString advice_receivedate;
    QString notice_receivedate;
    QString floppysaved_datetime; // "dd.mm.yyyy hh:nn:ss"
    // Attributes this program does not know, written back as they came.
    NoticeAttributes unknown;

    // The notice date carried by `regnum`; invalid unless its characters 5 to 12 are eight
    // digits forming a real date.
    QDate noticeDate() const;
    // The same as "dd.mm.yyyy"; empty when there is none.
    QString noticeDateText() const;
    // The date part of floppysaved_datetime (before its first blank).
    QString floppySavedDate() const;
};

// How the advice of a notice in `state` came, as the journal shows it (texts 953, 385, 1789);
// empty for a new notice.
QString receivingMethod(int state);

// The date at characters 5 to 12 of a registration number, or an invalid date.
QDate noticeDateOfRegnum(const QString &regnum);

} // namespace orva
