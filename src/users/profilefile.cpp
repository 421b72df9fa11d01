/*
 * Reads and writes the users' profile XML. read loads the document, checks its root, and turns
 * each child into a TUserInfo through UserReader. UserReader sets plain text fields through member
 * pointers, resolves right types against a RightsCatalogue, splits bar lists, and parses dates and
 * integers. Elements it does not know are kept as clones. A date or integer that cannot be read
 * becomes a ProfileIssue, and its raw text is kept in unreadValues, so userElement writes it back
 * unchanged and a save keeps it. Writing lists the known elements in a fixed order, then the kept
 * ones; save writes the bytes atomically and limits the file to its owner.
 */
#include "users/profilefile.h"

#include "foundation/atomicsave.h"
#include "foundation/logging/logging.h"
#include "foundation/textnum.h"
#include "foundation/xml/xmldocument.h"
#include "repository/sprfile.h"
#include "users/usererror.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <functional>

namespace orva {

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The child elements of a user entry, in the order they are written. Elements not listed here
// are kept and written after them.
const QStringList kTextElements = {
    QStringLiteral("id"),
    QStringLiteral("fullname"),
    QStringLiteral("pwd"),
    QStringLiteral("right"),
    QStringLiteral("delegateduser"),
    QStringLiteral("KeysPath"),
    QStringLiteral("ProfilePath"),
    QStringLiteral("rnn"),
    QStringLiteral("nc-code"),
    QStringLiteral("uname"),
    QStringLiteral("fname"),
    QStringLiteral("ipname"),
    QStringLiteral("ptype"),
    QStringLiteral("uhead"),
    QStringLiteral("ucount"),
    QStringLiteral("uface"),
    QStringLiteral("fhead"),
    QStringLiteral("fcount"),
    QStringLiteral("fface"),
    QStringLiteral("iphead"),
    QStringLiteral("ipcount"),
    QStringLiteral("ipface"),
    QStringLiteral("date"),
    QStringLiteral("fnumber"),
    QStringLiteral("fil"),
    QStringLiteral("okpo"),
    QStringLiteral("oked"),
    QStringLiteral("oked2"),
    QStringLiteral("oked3"),
    QStringLiteral("uves"),
    QStringLiteral("uves2"),
    QStringLiteral("uves3"),
    QStringLiteral("ser"),
    QStringLiteral("snumber"),
    QStringLiteral("sdate"),
    QStringLiteral("kv"),
    QStringLiteral("prop"),
    QStringLiteral("razd"),
    QStringLiteral("auto"),
    QStringLiteral("status"),
    QStringLiteral("regnds_properties"),
};

// The plain text fields, by element name.
QString TUserInfo::*textField(const QString &name)
{
    // The elements that need conversion are absent from this table: right, delegateduser, date,
    // sdate, prop, razd and regnds_properties. ProfilePath is absent too. For these names the
    // lookup returns nullptr, and callers fall through to their own branches.
    static const QHash<QString, QString TUserInfo::*> fields = {
        { QStringLiteral("id"), &TUserInfo::id },
        { QStringLiteral("fullname"), &TUserInfo::fullName },
        { QStringLiteral("pwd"), &TUserInfo::password },
        { QStringLiteral("KeysPath"), &TUserInfo::keysPath },
        { QStringLiteral("rnn"), &TUserInfo::rnn },
        { QStringLiteral("nc-code"), &TUserInfo::ncCode },
        { QStringLiteral("uname"), &TUserInfo::uname },
        { QStringLiteral("fname"), &TUserInfo::fname },
        { QStringLiteral("ipname"), &TUserInfo::ipname },
        { QStringLiteral("ptype"), &TUserInfo::ptype },
        { QStringLiteral("uhead"), &TUserInfo::uhead },
        { QStringLiteral("ucount"), &TUserInfo::ucount },
        { QStringLiteral("uface"), &TUserInfo::uface },
        { QStringLiteral("fhead"), &TUserInfo::fhead },
        { QStringLiteral("fcount"), &TUserInfo::fcount },
        { QStringLiteral("fface"), &TUserInfo::fface },
        { QStringLiteral("iphead"), &TUserInfo::iphead },
        { QStringLiteral("ipcount"), &TUserInfo::ipcount },
        { QStringLiteral("ipface"), &TUserInfo::ipface },
        { QStringLiteral("fnumber"), &TUserInfo::fnumber },
        { QStringLiteral("fil"), &TUserInfo::fil },
        { QStringLiteral("okpo"), &TUserInfo::okpo },
        { QStringLiteral("oked"), &TUserInfo::oked },
        { QStringLiteral("oked2"), &TUserInfo::oked2 },
        { QStringLiteral("oked3"), &TUserInfo::oked3 },
        { QStringLiteral("uves"), &TUserInfo::uves },
        { QStringLiteral("uves2"), &TUserInfo::uves2 },
        { QStringLiteral("uves3"), &TUserInfo::uves3 },
        { QStringLiteral("ser"), &TUserInfo::ser },
        { QStringLiteral("snumber"), &TUserInfo::snumber },
        { QStringLiteral("kv"), &TUserInfo::kv },
        { QStringLiteral("auto"), &TUserInfo::autoCalc },
        { QStringLiteral("status"), &TUserInfo::status },
    };
    return fields.value(name, nullptr);
}

// "|A|B|" for {A, B}; "|" alone for none.
QString joinBars(const QStringList &items)
{
    // Each item is preceded by a bar, and one bar closes the text. For example {"A", "B"} gives
    // "|A|B|".
    QString text;
    for (const QString &item : items)
        text += QLatin1Char('|') + item;
    return text + QLatin1Char('|');
}

QStringList splitBars(const QString &text)
{
    // Empty pieces are skipped. So "|A||B|" gives {"A", "B"}, and "|" or "" gives an empty list,
    // which matches what joinBars writes.
    return text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// Older installations wrote the zero date as the epoch of their date type.
bool isZeroDateText(const QString &text)
{
    // The caller passes trimmed text. All three spellings read as a null QDate, and none of them
    // produces an issue.
    return text.isEmpty() || text == QLatin1String("30.12.1899") || text == QLatin1String("0");
}

// Holds references to the path, the catalogue and the issue list. All three must outlive the
// reader; ProfileFile::read keeps them alive for its whole loop.
class UserReader
{
public:
    UserReader(const QString &path, const RightsCatalogue &rights, QList<ProfileIssue> &issues)
        : m_path(path)
        , m_rights(rights)
        , m_issues(issues)
    {
    }

    TUserInfo read(const XMLNode &entry)
    {
        TUserInfo user;
        user.login = entry.GetName();
        // A missing fullname or pwd throws UserError out of ProfileFile::read, so the whole file
        // fails to load, not just this user.
        for (const char *required : { "fullname", "pwd" }) {
            if (!entry.ChildByName(QLatin1String(required))) {
                throw UserError(QStringLiteral("В профайле нет элемента %1 пользователя %2 "
                                               "(файл %3)")
                                    .arg(QLatin1String(required), user.login, native(m_path)));
            }
        }
        // Children are read in document order. A repeated text element overwrites the earlier
        // value, while each repeated right element adds the types the user does not hold yet.
        for (XMLNode *child : entry.Children()) {
            const QString name = child->GetName();
            if (QString TUserInfo::*field = textField(name)) {
                user.*field = child->GetValue();
            } else if (name == QLatin1String("right")) {
                for (const QString &type : splitBars(child->GetValue())) {
                    // Types missing from the catalogue are dropped. They are therefore not written
                    // back on the next save.
                    if (const TUserRight *right = m_rights.find(type);
                        right && !user.hasRight(type))
                        user.rights.append(*right);
                }
            } else if (name == QLatin1String("delegateduser")) {
                user.delegatedUsers = splitBars(child->GetValue());
            } else if (name == QLatin1String("date")) {
                user.date = readDate(user, name, child->GetValue());
            } else if (name == QLatin1String("sdate")) {
                user.sdate = readDate(user, name, child->GetValue());
            } else if (name == QLatin1String("prop")) {
                user.prop = readInteger(user, name, child->GetValue());
            } else if (name == QLatin1String("razd")) {
                user.razd = readInteger(user, name, child->GetValue());
            } else if (name == QLatin1String("regnds_properties")) {
                user.regnds.rnn = child->GetAttribute(QStringLiteral("rnn"));
                user.regnds.name = child->GetAttribute(QStringLiteral("name"));
                user.regnds.taxcode = child->GetAttribute(QStringLiteral("taxcode"));
                const QString type = child->GetAttribute(QStringLiteral("taxpayertype"));
                // An absent or empty taxpayertype attribute reads as 0 and produces no issue.
                user.regnds.taxpayertype
                    = type.isEmpty() ? 0 : readInteger(user, QStringLiteral("taxpayertype"), type);
            } else if (name != QLatin1String("ProfilePath")) {
                // Cloned because the document is destroyed when ProfileFile::read returns, so the
                // user must own its copy of the element.
                user.otherElements.push_back(child->Clone());
            }
        }
        return user;
    }

private:
    // Records the raw text under the element's name, so dateText and integerText can write it
    // back. It also marks the entry damaged, logs the message and adds it to the file's issues.
    void report(TUserInfo &user, const QString &element, const QString &value, const QString &what)
    {
        user.unreadValues.insert(element, value);
        user.entryDamaged = true;
        ProfileIssue issue { user.login, element, value,
            QStringLiteral("Пользователь %1: значение «%2» элемента %3 не является %4 (файл %5). "
                           "Вход этого пользователя невозможен до исправления профайла.")
                .arg(user.login, value, element, what, native(m_path)) };
        AddLogMessage(issue.text, {}, LogError);
        m_issues.append(issue);
    }

    QDate readDate(TUserInfo &user, const QString &element, const QString &text)
    {
        const QString trimmed = text.trimmed();
        if (isZeroDateText(trimmed))
            return {};
        // If parseDate rejects the text, the invalid QDate is still returned; the raw text
        // reported above is what gets written later.
        const QDate date = parseDate(trimmed);
        if (!date.isValid())
            report(user, element, text, QStringLiteral("датой"));
        return date;
    }

    // Empty text reads as 0 without an issue. Text that is not a number, such as "12a", also gives
    // 0, but it is reported, and "12a" is kept.
    int readInteger(TUserInfo &user, const QString &element, const QString &text)
    {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            return 0;
        bool ok = false;
        const int value = trimmed.toInt(&ok);
        if (!ok)
            report(user, element, text, QStringLiteral("целым числом"));
        return ok ? value : 0;
    }

    const QString &m_path;
    const RightsCatalogue &m_rights;
    QList<ProfileIssue> &m_issues;
};

QString dateText(const TUserInfo &user, const QString &element, const QDate &date)
{
    // The raw text is used only while the date is still invalid. Once the user stores a valid
    // date, that date is written instead.
    if (!date.isValid() && user.unreadValues.contains(element))
        return user.unreadValues.value(element);
    return formatDate(date);
}

QString integerText(const TUserInfo &user, const QString &element, int value)
{
    // The kept text wins only while the value is still 0. For example, if "12a" was read as 0 and
    // later edited to 5, the file gets "5".
    if (value == 0 && user.unreadValues.contains(element))
        return user.unreadValues.value(element);
    return QString::number(value);
}

} // namespace

RightsCatalogue RightsCatalogue::load(const QString &path)
{
    RightsCatalogue catalogue;
    try {
        // An entry with an empty type is skipped. For a duplicate type, the first entry's
        // description is kept. Every right starts as not granted.
        readSprFile(path, [&](const SprRecord &record) {
            const QString type = record.attribute(QStringLiteral("type"));
            if (!type.isEmpty() && !catalogue.find(type)) {
                catalogue.rights.append(
                    TUserRight { type, record.attribute(QStringLiteral("descript")), false });
            }
        });
    } catch (const OrvaError &error) {
        throw UserError(
            QStringLiteral("Не удалось прочитать список прав пользователей: ") + error.message());
    }
    return catalogue;
}

// Linear search by exact, case-sensitive type. The returned pointer points into `rights` and
// becomes invalid if that list changes.
const TUserRight *RightsCatalogue::find(const QString &type) const
{
    for (const TUserRight &right : rights) {
        if (right.type == type)
            return &right;
    }
    return nullptr;
}

namespace ProfileFile {

ProfileContent read(const QString &path, const RightsCatalogue &rights)
{
    XMLDocument document;
    try {
        document.LoadFromFile(path);
    } catch (const OrvaError &error) {
        throw UserError(QStringLiteral("Не удалось прочитать профайл пользователей (%1): %2")
                            .arg(native(path), error.message()));
    }
    const XMLNode *root = document.Root();
    if (!root || root->GetName() != QLatin1String(kRootName)) {
        throw UserError(QStringLiteral("Нарушена структура профайла пользователя! Обратитесь к "
                                       "Администратору (файл %1)")
                            .arg(native(path)));
    }
    ProfileContent content;
    UserReader reader(path, rights, content.issues);
    // Logins are compared case-folded, so "Admin" and "admin" count as the same login.
    QSet<QString> logins;
    for (const XMLNode *entry : root->Children()) {
        TUserInfo user;
        try {
            // A UserError from the reader propagates unchanged. An XMLError is wrapped with the
            // login and the file.
            user = reader.read(*entry);
        } catch (const XMLError &error) {
            // An element that holds elements where a value belongs.
            throw UserError(
                QStringLiteral("Нарушена структура записи пользователя %1 (файл %2): %3")
                    .arg(entry->GetName(), native(path), error.message()));
        }
        const QString key = user.login.toCaseFolded();
        // The first entry with a login stays usable. Each later entry with the same login is still
        // loaded, and so written back, but marked damaged.
        if (logins.contains(key)) {
            ProfileIssue issue { user.login, {}, user.login,
                QStringLiteral("Пользователь %1 записан в профайле второй раз (файл %2); "
                               "вход под этой записью невозможен.")
                    .arg(user.login, native(path)) };
            AddLogMessage(issue.text, {}, LogError);
            content.issues.append(issue);
            user.entryDamaged = true;
        }
        logins.insert(key);
        content.users.append(std::move(user));
    }
    return content;
}

std::unique_ptr<XMLNode> userElement(const TUserInfo &user)
{
    // Every element in kTextElements is written, even when its value is empty. Elements kept from
    // reading follow, in their read order.
    auto entry = std::make_unique<XMLNode>(user.login);
    for (const QString &name : kTextElements) {
        XMLNode *child = entry->AddChild(name);
        if (QString TUserInfo::*field = textField(name)) {
            child->SetValue(user.*field);
        } else if (name == QLatin1String("right")) {
            QStringList types;
            for (const TUserRight &right : user.rights)
                types << right.type;
            child->SetValue(joinBars(types));
        } else if (name == QLatin1String("delegateduser")) {
            child->SetValue(joinBars(user.delegatedUsers));
        } else if (name == QLatin1String("date")) {
            child->SetValue(dateText(user, name, user.date));
        } else if (name == QLatin1String("sdate")) {
            child->SetValue(dateText(user, name, user.sdate));
        } else if (name == QLatin1String("prop")) {
            child->SetValue(integerText(user, name, user.prop));
        } else if (name == QLatin1String("razd")) {
            child->SetValue(integerText(user, name, user.razd));
        } else if (name == QLatin1String("regnds_properties")) {
            child->SetAttribute(QStringLiteral("rnn"), user.regnds.rnn);
            child->SetAttribute(QStringLiteral("name"), user.regnds.name);
            child->SetAttribute(QStringLiteral("taxcode"), user.regnds.taxcode);
            child->SetAttribute(QStringLiteral("taxpayertype"),
                integerText(user, QStringLiteral("taxpayertype"), user.regnds.taxpayertype));
        }
        // ProfilePath stays empty.
    }
    for (const auto &other : user.otherElements)
        entry->AddChild(other->Clone());
    return entry;
}

QByteArray write(const QList<TUserInfo> &users)
{
    XMLDocument document;
    XMLNode *root = document.SetRoot(std::make_unique<XMLNode>(QString::fromLatin1(kRootName)));
    for (const TUserInfo &user : users)
        root->AddChild(userElement(user));
    return document.SaveToBuffer(false, true);
}

void save(const QString &path, const QList<TUserInfo> &users)
{
    // The bytes are built before the save is attempted. The owner-only permissions are applied
    // once the file is in place.
    const QByteArray bytes = write(users);
    try {
        saveFileAtomically(path, bytes);
    } catch (const OrvaError &error) {
        throw UserError(
            QStringLiteral("Не удалось сохранить профайл пользователей: ") + error.message());
    }
    // The file holds password hashes: nobody but its owner reads it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace ProfileFile

} // namespace orva
