#pragma once
// The taxpayer's registration data: the "@passport" keys that fill form elements, the data
// entry panel's checks and storing rules, the tax committee list and the choice of an
// authorised agency.

#include "foundation/texts/resourcestr.h"
#include "users/userinfo.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace orva {

class ReferenceTable;
class TManagerUser;
class TStore;

// The value of a "@passport." key for `user`; empty for any other key.
QString GetPassportValue(const TUserInfo &user, const QString &key);

// The look-up a document's elements bound to "@passport" keys are filled through: the data of
// the user who is logged in at the time of the call.
class PassportLookup
{
public:
    explicit PassportLookup(const TManagerUser &users)
        : m_users(users)
    {
    }
    // Empty when nobody is logged in or the key is not a passport key.
    QString value(const QString &key) const;
    static bool isPassportKey(const QString &key);

private:
    const TManagerUser &m_users;
};

// Taxpayer kinds and branch kinds as stored.
inline constexpr const char *kPhysicalPerson = "FF";
inline constexpr const char *kLegalEntity = "UF";
inline constexpr const char *kEntrepreneur = "IP";
inline const QStringList kBranchKinds
    = { QStringLiteral("GP"), QStringLiteral("FL"), QStringLiteral("SP"), QStringLiteral("PR") };
constexpr StringId kBranchKindTexts[] = { 165, 396, 166, 397 };
constexpr StringId kPassportWindowCaption = 59;
constexpr StringId kInvalidRnnText = 105;

// What the data entry panel shows and the user edits: the fields of one taxpayer kind.
struct RegistrationForm
{
    QString kind = QString::fromLatin1(kLegalEntity);
    QString rnn;
    QString ncCode;
    QString name; // of the kind
    QString date; // "dd.mm.yyyy" or empty
    QString number;
    QString head, accountant, responsible; // of the kind
    // Legal entity only.
    QString okpo;
    QString oked[3];
    QString shares[3];
    QString vatSeries, vatNumber, vatDate;
    QString branch; // one of kBranchKinds, empty when none is chosen
};

// The panel's fields, for focusing the one at fault.
enum class RegistrationField {
    None,
    Rnn,
    NcCode,
    Name,
    Date,
    Number,
    Okpo,
    Oked1,
    Oked2,
    Oked3,
    Share1,
    Share2,
    Share3,
    VatSeries,
    VatNumber,
    VatDate,
};

struct RegistrationCheck
{
    QString message; // empty when the data pass
    RegistrationField field = RegistrationField::None;
    bool ok() const { return message.isEmpty(); }
};

// The panel opened on `user`'s data; an empty kind opens the legal entity.
RegistrationForm registrationFormOf(const TUserInfo &user);
// The same panel switched to `kind`: the person fields of that kind from `user`, the rest kept.
RegistrationForm switchKind(
    const RegistrationForm &form, const TUserInfo &user, const QString &kind);
// The first check that fails, in the panel's order; digit fields hold digits only and shares
// are numbers from 0 to 100, whether typed or pasted.
RegistrationCheck validateRegistration(const RegistrationForm &form, const QDate &today);
// Stores a validated form: the kind's fields, the fields of the other kinds cleared.
void storeRegistration(TUserInfo &user, const RegistrationForm &form);

// Latin and Cyrillic letters in upper case, as the panel turns what is typed.
QString upperCaseLetters(const QString &text);

// One entry of the tax committee list.
struct TaxCommittee
{
    QString code;
    QString name;
};

// The committees offered (Spr/NCCode.xml, whatever the letter case of its name): entries
// without `active`, or active "1" except the republican level "0101", in file order. Throws
// OrvaError naming the file when it cannot be read.
QList<TaxCommittee> LoadTaxCommittees(const TStore &store);
// The first entry from `from` on whose code (column 0) or name (column 1) begins with `text`,
// ignoring letter case; -1 when none.
int findTaxCommittee(const QList<TaxCommittee> &list, int column, const QString &text);

struct AuthAgencyChoice
{
    QString address; // empty on failure
    QString error; // empty on success
};

// Answers the chosen row of the agencies' reference book (titled string 787), nothing when the
// user cancels.
using AgencyChooser = std::function<std::optional<int>(const ReferenceTable &agencies)>;

// The recipient address for a document sent to an authorised agency: the `client` column
// for delivery version 2, `client_kort3` for 3.
AuthAgencyChoice SelectAuthAgency(const TStore &store, const QString &type, const QString &version,
    int kortVersion, const AgencyChooser &choose);

} // namespace orva
