/*
 * Maps each path-of-message index to its element name and its TPathOfMessage member through
 * kPaths, whose order defines the index numbers that code elsewhere relies on.
 * TChargeDetails::setSumm normalises charge sums to fixed notation rounded to four decimals.
 */
#include "inbox/outdocument.h"

#include "document/decimaltext.h"

namespace orva {

namespace {

struct PathMember
{
    const char *name;
    QString TPathOfMessage::*member;
};

// The order fixes each path's index, so chdelivered must stay at 5, chresult at 6 and chresult1 at
// 7.
constexpr PathMember kPaths[TPathOfMessage::kCount] = {
    { "vkrtmessagesent", &TPathOfMessage::vkrtmessagesent },
    { "vkrtmessagedelivered", &TPathOfMessage::vkrtmessagedelivered },
    { "psrnconfirm", &TPathOfMessage::psrnconfirm },
    { "prescriptionrefuse", &TPathOfMessage::prescriptionrefuse },
    { "psrnrefuse", &TPathOfMessage::psrnrefuse },
    { "chdelivered", &TPathOfMessage::chdelivered },
    { "chresult", &TPathOfMessage::chresult },
    { "chresult1", &TPathOfMessage::chresult1 },
    { "authagencydocument", &TPathOfMessage::authagencydocument },
    { "authagencyrefuse", &TPathOfMessage::authagencyrefuse },
    { "remoteregstatus", &TPathOfMessage::remoteregstatus },
    { "confirmremoteregstatus", &TPathOfMessage::confirmremoteregstatus },
    { "ovdsent", &TPathOfMessage::ovdsent },
};

} // namespace

const char *TPathOfMessage::name(int index)
{
    // An out-of-range index gives an empty name rather than failing.
    return index >= 0 && index < kCount ? kPaths[index].name : "";
}

QString &TPathOfMessage::at(int index)
{
    // Q_ASSERT checks the range only in debug builds. In release builds, a bad index reads outside
    // the table.
    Q_ASSERT(index >= 0 && index < kCount);
    return this->*kPaths[index].member;
}

const QString &TPathOfMessage::at(int index) const
{
    Q_ASSERT(index >= 0 && index < kCount);
    return this->*kPaths[index].member;
}

bool TChargeDetails::setSumm(const QString &text)
{
    if (const std::optional<QString> exact = decimal::fixedNotation(text.trimmed())) {
        // The authority's sums have four decimals; more would not survive its fixed point.
        m_summ = decimal::rounded(*exact, 4).value_or(QStringLiteral("0"));
        return true;
    }
    // Text that is not a number stores "0" and returns false. A number whose rounding fails also
    // stores "0", but still returns true.
    m_summ = QStringLiteral("0");
    return false;
}

} // namespace orva
