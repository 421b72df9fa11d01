/*
 * Maps "@passport." keys to values of a user record, builds a taxpayer's registration form from
 * the user, validates it and writes it back. The form holds one set of name and person fields,
 * which switchKind copies from the set of the chosen kind (physical person, legal entity or
 * entrepreneur); storeRegistration fills only that set and clears the other two.
 * validateRegistration stops at the first failure and names the field; only a legal entity gets
 * the activity and VAT certificate checks. Tax committees are loaded and searched by prefix, and
 * an authorised agency's address is found through a chooser the caller passes.
 */
#include "users/passport.h"

#include "foundation/safepath.h"
#include "foundation/textnum.h"
#include "repository/referencebook.h"
#include "repository/sprfile.h"
#include "repository/store.h"
#include "users/manageruser.h"

#include <QHash>

#include <cmath>

namespace orva {

namespace {

const QString kPrefix = QStringLiteral("@passport.");

// Answers the last non-empty value in argument order; for "name" a physical person's name wins
// over an entrepreneur's, which wins over a legal name, and all empty gives an empty string.
QString lastNonEmpty(std::initializer_list<const QString *> values)
{
    QString result;
    for (const QString *value : values) {
        if (!value->isEmpty())
            result = *value;
    }
    return result;
}

// Any value other than 1, such as 2 or -1, is written as "0".
QString oneOrZero(int value)
{
    return value == 1 ? QStringLiteral("1") : QStringLiteral("0");
}

// An empty string counts as all digits, so callers test emptiness separately where it matters.
bool allDigits(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return isAsciiDigit(c); });
}

using Getter = std::function<QString(const TUserInfo &)>;

// Wraps a pointer to a string member as a getter, so the table can mix plain fields with computed
// values.
Getter field(QString TUserInfo::*member)
{
    return [member](const TUserInfo &user) { return user.*member; };
}

const QHash<QString, Getter> &passportKeys()
{
    // Built once on first use; the keys are the part after the prefix and are matched with letter
    // case.
    static const QHash<QString, Getter> keys = {
        { QStringLiteral("rnn"), field(&TUserInfo::rnn) },
        { QStringLiteral("name"),
            [](const TUserInfo &u) {
                return lastNonEmpty({ &u.uname, &u.ipname, &u.fname });
            } },
        { QStringLiteral("uname"), field(&TUserInfo::uname) },
        { QStringLiteral("ipname"), field(&TUserInfo::ipname) },
        { QStringLiteral("fname"), field(&TUserInfo::fname) },
        { QStringLiteral("code"), field(&TUserInfo::ncCode) },
        { QStringLiteral("regno"), field(&TUserInfo::fnumber) },
        { QStringLiteral("oked"), field(&TUserInfo::oked) },
        { QStringLiteral("oked2"), field(&TUserInfo::oked2) },
        { QStringLiteral("oked3"), field(&TUserInfo::oked3) },
        { QStringLiteral("uves"), field(&TUserInfo::uves) },
        { QStringLiteral("uves2"), field(&TUserInfo::uves2) },
        { QStringLiteral("uves3"), field(&TUserInfo::uves3) },
        { QStringLiteral("kv"), field(&TUserInfo::kv) },
        { QStringLiteral("prop"), [](const TUserInfo &u) { return oneOrZero(u.prop); } },
        { QStringLiteral("razd"), [](const TUserInfo &u) { return oneOrZero(u.razd); } },
        { QStringLiteral("fiohead"),
            [](const TUserInfo &u) {
                return lastNonEmpty({ &u.uhead, &u.iphead, &u.fhead });
            } },
        { QStringLiteral("fiocount"),
            [](const TUserInfo &u) {
                return lastNonEmpty({ &u.ucount, &u.ipcount, &u.fcount });
            } },
        { QStringLiteral("fioface"),
            [](const TUserInfo &u) {
                return lastNonEmpty({ &u.uface, &u.ipface, &u.fface });
            } },
        { QStringLiteral("uhead"), field(&TUserInfo::uhead) },
        { QStringLiteral("ucount"), field(&TUserInfo::ucount) },
        { QStringLiteral("uface"), field(&TUserInfo::uface) },
        { QStringLiteral("fhead"), field(&TUserInfo::fhead) },
        { QStringLiteral("fcount"), field(&TUserInfo::fcount) },
        { QStringLiteral("fface"), field(&TUserInfo::fface) },
        { QStringLiteral("iphead"), field(&TUserInfo::iphead) },
        { QStringLiteral("ipcount"), field(&TUserInfo::ipcount) },
        { QStringLiteral("ipface"), field(&TUserInfo::ipface) },
        { QStringLiteral("fil"), field(&TUserInfo::fil) },
        { QStringLiteral("ser"), field(&TUserInfo::ser) },
        { QStringLiteral("snumber"), field(&TUserInfo::snumber) },
        { QStringLiteral("sdate"), [](const TUserInfo &u) { return formatDate(u.sdate); } },
        { QStringLiteral("regdate"), [](const TUserInfo &u) { return formatDate(u.date); } },
        { QStringLiteral("status"), field(&TUserInfo::status) },
        { QStringLiteral("regndsrnn"), [](const TUserInfo &u) { return u.regnds.rnn; } },
        { QStringLiteral("regndsname"), [](const TUserInfo &u) { return u.regnds.name; } },
        { QStringLiteral("regndstaxcode"), [](const TUserInfo &u) { return u.regnds.taxcode; } },
    };
    return keys;
}

// The person fields of one kind.
struct KindFields
{
    QString TUserInfo::*name;
    QString TUserInfo::*head;
    QString TUserInfo::*accountant;
    QString TUserInfo::*responsible;
};

// Any kind other than the physical person and entrepreneur constants, an empty string included,
// gets the legal entity fields.
const KindFields *kindFields(const QString &kind)
{
    static const KindFields physical { &TUserInfo::fname, &TUserInfo::fhead, &TUserInfo::fcount,
        &TUserInfo::fface };
    static const KindFields legal { &TUserInfo::uname, &TUserInfo::uhead, &TUserInfo::ucount,
        &TUserInfo::uface };
    static const KindFields entrepreneur { &TUserInfo::ipname, &TUserInfo::iphead,
        &TUserInfo::ipcount, &TUserInfo::ipface };
    if (kind == QLatin1String(kPhysicalPerson))
        return &physical;
    if (kind == QLatin1String(kEntrepreneur))
        return &entrepreneur;
    return &legal;
}

// Pairs the text looked up for id, with its fallback, with the field the failure points at.
RegistrationCheck fail(StringId id, const QString &fallback, RegistrationField field)
{
    return { GetStringOr(id, fallback), field };
}

RegistrationCheck failText(const QString &text, RegistrationField field)
{
    return { text, field };
}

} // namespace

QString GetPassportValue(const TUserInfo &user, const QString &key)
{
    // Element defaults in page files are taken as written, blanks around them included.
    const QString trimmed = key.trimmed();
    // A key without the prefix, or with an unknown name after it, answers empty; e.g. "
    // @passport.rnn " gives the user's rnn and "@passport.x" gives nothing.
    if (!trimmed.startsWith(kPrefix))
        return {};
    const auto it = passportKeys().constFind(trimmed.mid(kPrefix.size()));
    return it == passportKeys().constEnd() ? QString() : (*it)(user);
}

QString PassportLookup::value(const QString &key) const
{
    const TUserInfo *user = m_users.CurrentUser();
    // With no current user every key answers empty.
    return user ? GetPassportValue(*user, key) : QString();
}

bool PassportLookup::isPassportKey(const QString &key)
{
    // Unlike GetPassportValue this does not trim, so a key with blanks around it is not recognised
    // here.
    return key.startsWith(kPrefix) && passportKeys().contains(key.mid(kPrefix.size()));
}

RegistrationForm registrationFormOf(const TUserInfo &user)
{
    RegistrationForm form;
    form.rnn = user.rnn;
    form.ncCode = user.ncCode;
    form.date = formatDate(user.date);
    form.number = user.fnumber;
    form.okpo = user.okpo;
    form.oked[0] = user.oked;
    form.oked[1] = user.oked2;
    form.oked[2] = user.oked3;
    form.shares[0] = user.uves;
    form.shares[1] = user.uves2;
    form.shares[2] = user.uves3;
    form.vatSeries = user.ser;
    form.vatNumber = user.snumber;
    form.vatDate = formatDate(user.sdate);
    // A branch value that is not among kBranchKinds is left out of the form.
    form.branch = kBranchKinds.contains(user.fil) ? user.fil : QString();
    // Any ptype other than physical person or entrepreneur is shown as a legal entity.
    const QString kind
        = user.ptype == QLatin1String(kPhysicalPerson) || user.ptype == QLatin1String(kEntrepreneur)
        ? user.ptype
        : QString::fromLatin1(kLegalEntity);
    return switchKind(form, user, kind);
}

RegistrationForm switchKind(
    const RegistrationForm &form, const TUserInfo &user, const QString &kind)
{
    // Only the kind and the four person fields change; the rest of the form, including edits
    // already made to it, is kept.
    RegistrationForm result = form;
    result.kind = kind;
    const KindFields *fields = kindFields(kind);
    result.name = user.*fields->name;
    result.head = user.*fields->head;
    result.accountant = user.*fields->accountant;
    result.responsible = user.*fields->responsible;
    return result;
}

namespace {

using F = RegistrationField;

// The number, the tax office, the name and the registration of every kind of taxpayer.
RegistrationCheck checkIdentity(const RegistrationForm &form, const QDate &today)
{
    if (form.rnn.isEmpty())
        return fail(171, QStringLiteral("Не указан РНН."), F::Rnn);
    // Both the length and the digit rule apply: "12345678901a" fails, and so does an 11-digit
    // number.
    if (form.rnn.size() != 12 || !allDigits(form.rnn))
        return fail(172, QStringLiteral("РНН должен состоять из 12 цифр."), F::Rnn);
    if (form.ncCode.isEmpty())
        return fail(108, QStringLiteral("Не указан код налогового органа."), F::NcCode);
    if (form.ncCode.size() != 4 || !allDigits(form.ncCode))
        return fail(
            173, QStringLiteral("Код налогового органа должен состоять из 4 цифр."), F::NcCode);
    if (form.name.trimmed().isEmpty())
        return fail(
            174, QStringLiteral("Не указано наименование (фамилия, имя, отчество)."), F::Name);
    if (form.date.trimmed().isEmpty())
        return fail(175, QStringLiteral("Не указана дата регистрации."), F::Date);
    // The trimmed text is parsed, but the message quotes the value as typed.
    const QDate date = parseDate(form.date.trimmed());
    if (!date.isValid())
        return failText(QStringLiteral("Неверная дата регистрации: «%1».").arg(form.date), F::Date);
    const bool legal = form.kind == QLatin1String(kLegalEntity);
    // Only a legal entity's registration date may not lie after today; the other kinds accept a
    // future date.
    if (legal && date > today)
        return fail(177, QStringLiteral("Дата регистрации не может быть позже текущей."), F::Date);
    if (form.number.trimmed().isEmpty())
        return fail(176, QStringLiteral("Не указан номер свидетельства о регистрации."), F::Number);
    return {};
}

// A legal entity's statistics code and kinds of activity with their shares.
RegistrationCheck checkActivities(const RegistrationForm &form)
{
    if (form.okpo.isEmpty())
        return fail(180, QStringLiteral("Не указан код ОКПО."), F::Okpo);
    if (!allDigits(form.okpo))
        return failText(
            QStringLiteral("Код ОКПО должен состоять из цифр: «%1».").arg(form.okpo), F::Okpo);
    const F okedFields[] = { F::Oked1, F::Oked2, F::Oked3 };
    const F shareFields[] = { F::Share1, F::Share2, F::Share3 };
    if (form.oked[0].isEmpty())
        return fail(181, QStringLiteral("Не указан код основного вида деятельности."), F::Oked1);
    // A share given without its code is rejected for the second and third activity; the main
    // activity's code is already required above.
    if (form.oked[1].isEmpty() && !form.shares[1].trimmed().isEmpty())
        return fail(182,
            QStringLiteral("Указана доля второго вида деятельности, но не указан его код."),
            F::Oked2);
    if (form.oked[2].isEmpty() && !form.shares[2].trimmed().isEmpty())
        return fail(183,
            QStringLiteral("Указана доля третьего вида деятельности, но не указан его код."),
            F::Oked3);
    struct LengthText
    {
        StringId id;
        const char16_t *fallback;
    };
    static const LengthText lengthTexts[] = {
        { 184, u"Код основного вида деятельности должен состоять из 5 цифр." },
        { 185, u"Код второго вида деятельности должен состоять из 5 цифр." },
        { 186, u"Код третьего вида деятельности должен состоять из 5 цифр." },
    };
    // Codes are checked only when present, each of the three with its own message.
    for (int i = 0; i < 3; ++i) {
        if (!form.oked[i].isEmpty() && (form.oked[i].size() != 5 || !allDigits(form.oked[i])))
            return fail(
                lengthTexts[i].id, QString::fromUtf16(lengthTexts[i].fallback), okedFields[i]);
    }
    long double sum = 0;
    for (int i = 0; i < 3; ++i) {
        const QString share = form.shares[i].trimmed();
        // Every code that is given needs a share; a share without a code was already rejected
        // above.
        if (!form.oked[i].isEmpty() && share.isEmpty())
            return fail(
                187, QStringLiteral("Не указана доля для вида деятельности."), shareFields[i]);
        if (share.isEmpty())
            continue;
        const std::optional<long double> value = parseNumber(share);
        // Each share must parse as a number from 0 to 100 inclusive.
        if (!value || *value < 0 || *value > 100) {
            return failText(QStringLiteral("Доля вида деятельности должна быть числом от 0 до "
                                           "100: «%1».")
                                .arg(form.shares[i]),
                shareFields[i]);
        }
        sum += *value;
    }
    // The sum is rounded before the test: 33.3 + 33.3 + 33.4 gives 100 and passes, 60 + 40.4
    // rounds to 100 and passes, and 60 + 40.5 rounds to 101 and fails; the failure points at the
    // first share.
    if (std::llround(sum) > 100)
        return fail(188,
            QStringLiteral("Сумма долей видов деятельности не может превышать 100 процентов."),
            F::Share1);
    return {};
}

// A legal entity's VAT certificate.
RegistrationCheck checkVatCertificate(const RegistrationForm &form)
{
    // Series and number may be empty, because all_of holds on an empty string; otherwise they may
    // have at most 5 and 7 digits.
    if (form.vatSeries.size() > 5 || !allDigits(form.vatSeries))
        return failText(
            QStringLiteral("Серия свидетельства НДС — не более 5 цифр: «%1».").arg(form.vatSeries),
            F::VatSeries);
    if (form.vatNumber.size() > 7 || !allDigits(form.vatNumber))
        return failText(
            QStringLiteral("Номер свидетельства НДС — не более 7 цифр: «%1».").arg(form.vatNumber),
            F::VatNumber);
    // The VAT date is optional; only text that is given must parse.
    if (!form.vatDate.trimmed().isEmpty() && !parseDate(form.vatDate.trimmed()).isValid())
        return failText(
            QStringLiteral("Неверная дата свидетельства НДС: «%1».").arg(form.vatDate), F::VatDate);
    return {};
}

} // namespace

RegistrationCheck validateRegistration(const RegistrationForm &form, const QDate &today)
{
    // Checks stop at the first failure: identity first, then activities, then the VAT certificate.
    if (RegistrationCheck check = checkIdentity(form, today); !check.ok())
        return check;
    // Any kind other than a legal entity passes once its identity checks succeed.
    if (form.kind != QLatin1String(kLegalEntity))
        return {};
    if (RegistrationCheck check = checkActivities(form); !check.ok())
        return check;
    return checkVatCertificate(form);
}

void storeRegistration(TUserInfo &user, const RegistrationForm &form)
{
    // Writes the form's person fields into the chosen kind's set and clears the other two sets, so
    // a user keeps person data for one kind only.
    for (const char *kind : { kPhysicalPerson, kLegalEntity, kEntrepreneur }) {
        const KindFields *fields = kindFields(QLatin1String(kind));
        const bool chosen = form.kind == QLatin1String(kind);
        user.*fields->name = chosen ? form.name.trimmed() : QString();
        user.*fields->head = chosen ? form.head.trimmed() : QString();
        user.*fields->accountant = chosen ? form.accountant.trimmed() : QString();
        user.*fields->responsible = chosen ? form.responsible.trimmed() : QString();
    }
    user.ptype = form.kind;
    user.rnn = form.rnn;
    user.ncCode = form.ncCode;
    user.date = parseDate(form.date.trimmed());
    user.fnumber = form.number.trimmed();
    // A date has just been stored from the form, so "date" is no longer listed among the unread
    // values.
    user.unreadValues.remove(QStringLiteral("date"));
    if (form.kind == QLatin1String(kLegalEntity)) {
        user.okpo = form.okpo;
        user.oked = form.oked[0];
        user.oked2 = form.oked[1];
        user.oked3 = form.oked[2];
        user.uves = form.shares[0].trimmed();
        user.uves2 = form.shares[1].trimmed();
        user.uves3 = form.shares[2].trimmed();
        user.ser = form.vatSeries;
        user.snumber = form.vatNumber;
        user.sdate = parseDate(form.vatDate.trimmed());
        user.unreadValues.remove(QStringLiteral("sdate"));
        // An empty branch keeps the user's existing branch.
        if (!form.branch.isEmpty())
            user.fil = form.branch;
    } else {
        user.okpo.clear();
        user.oked.clear();
        user.oked2.clear();
        user.oked3.clear();
        user.uves.clear();
        user.uves2.clear();
        user.uves3.clear();
    }
}

// Only ASCII a to z and the Cyrillic range U+0430 to U+04FF are upper-cased; other letters, such
// as accented Latin ones, stay as they are.
QString upperCaseLetters(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        const char16_t u = c.unicode();
        const bool latin = (u >= u'a' && u <= u'z');
        const bool cyrillic = (u >= 0x0430 && u <= 0x045F) || (u >= 0x0460 && u <= 0x04FF);
        if (latin || cyrillic)
            c = c.toUpper();
    }
    return result;
}

QList<TaxCommittee> LoadTaxCommittees(const TStore &store)
{
    const QString path = resolveCaseInsensitive(store.SprFolder(), QStringLiteral("NCCode.xml"));
    QList<TaxCommittee> list;
    readSprFile(path, [&](const SprRecord &record) {
        const QString code = record.child(QStringLiteral("code"));
        // A record without an "active" child is always offered; a record with one is offered only
        // when it is "1" and the code is not 0101.
        const bool offered = !record.hasChild(QStringLiteral("active"))
            || (record.child(QStringLiteral("active")) == QLatin1String("1")
                && code != QLatin1String("0101"));
        if (offered) {
            list.append({ code,
                localisedName(record.child(QStringLiteral("name")),
                    QStringLiteral("Список налоговых органов: ")) });
        }
    });
    return list;
}

int findTaxCommittee(const QList<TaxCommittee> &list, int column, const QString &text)
{
    for (int i = 0; i < list.size(); ++i) {
        // Column 0 searches codes and any other column searches names; the first case-insensitive
        // prefix match wins, and an empty text matches the first entry.
        const QString &value = column == 0 ? list[i].code : list[i].name;
        if (value.startsWith(text, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

AuthAgencyChoice SelectAuthAgency(const TStore &store, const QString &type, const QString &version,
    int kortVersion, const AgencyChooser &choose)
{
    constexpr StringId kNoAgencyText = 871;
    constexpr StringId kNoAddressText = 894;
    const QString book = store.GetAuthAgency(type, version);
    // Each failure answers an empty address with a message; success answers the address with an
    // empty message.
    if (book.isEmpty()) {
        return { {},
            GetStringOr(kNoAgencyText,
                QStringLiteral("Для данного документа не определен уполномоченный орган.")) };
    }
    ReferenceTable agencies;
    const QString failure = ReferenceBooks(store.SprFolder()).LoadReferenceBook(agencies, book);
    if (!failure.isEmpty())
        return { {}, failure };
    // The chooser gets the loaded table and answers a row, or nothing when the user cancels.
    const std::optional<int> row = choose(agencies);
    if (!row)
        return { {},
            QStringLiteral("Передача документа в уполномоченный орган прервана "
                           "пользователем!") };
    QString address;
    // Only versions 2 and 3 have an address column; any other version ends with the
    // missing-address message.
    if (kortVersion == 2)
        address = agencies.value(*row, QStringLiteral("client"));
    else if (kortVersion == 3)
        address = agencies.value(*row, QStringLiteral("client_kort3"));
    if (address.isEmpty()) {
        return { {},
            GetStringOr(kNoAddressText,
                QStringLiteral("Не указан адрес уполномоченного органа в справочнике.")) };
    }
    return { address, {} };
}

} // namespace orva
