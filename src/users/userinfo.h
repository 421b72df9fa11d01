#pragma once
// One user of the installation: login, password hash, rights and the registration data of the
// taxpayer he reports for, as kept in the profile file.

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace orva {

class XMLNode;

// One right of a user, with its description from the rights catalogue.
struct TUserRight
{
    QString type; // one letter: "I" entering forms, "S" deleting and archiving, "E" sending
    QString description;
    bool flag = false;
};

// The right types the program acts on.
inline constexpr const char *kRightEnterForms = "I";
inline constexpr const char *kRightDeleteArchive = "S";
inline constexpr const char *kRightSend = "E";

// The taxpayer's VAT registration, kept as the attributes of `regnds_properties`.
struct TVatRegistration
{
    QString rnn;
    QString name;
    QString taxcode;
    int taxpayertype = 0;
};

struct TUserInfo
{
    QString id;
    QString login;
    QString fullName;
    QString rnn;
    // "$pbkdf2-sha256$..." (see password.h), or the Base64 text of an older profile until the
    // user's next login replaces it.
    QString password;
    QString keysPath; // the signing key file the user named at his first send

    // Registration data.
    QString ptype; // "FF" physical person, "UF" legal entity, "IP" entrepreneur
    QString uname, fname, ipname;
    QString ncCode;
    QString kv;
    QString fnumber;
    QString okpo;
    QString oked, oked2, oked3;
    QString uves, uves2, uves3;
    QString uhead, ucount, uface;
    QString fhead, fcount, fface;
    QString iphead, ipcount, ipface;
    QString ser, snumber;
    QDate sdate; // invalid when there is none
    QString autoCalc = QStringLiteral("0"); // "auto": "1" recalculates on every edit
    QString fil; // branch kind of a legal entity: "GP", "FL", "SP", "PR"
    QString status;
    int prop = 0;
    int razd = 0;
    QDate date; // of the registration certificate or state registration
    TVatRegistration regnds;

    bool available = false; // offered at login; not stored
    // The entry has a value that could not be read, or repeats a login: never offered at login.
    bool entryDamaged = false; // not stored
    QStringList delegatedUsers;
    QList<TUserRight> rights;

    // Values of the profile that could not be read (an impossible date, a number that is not
    // one), by element name. They are written back as they were, so a repair by hand is never
    // overwritten by the program; storing a new value for the field drops the kept text.
    QHash<QString, QString> unreadValues;
    // Elements of the user's entry this program does not know, written back unchanged.
    std::vector<std::shared_ptr<const XMLNode>> otherElements;

    bool hasRight(const QString &type) const;
    // Adds the right (when missing) or removes it.
    void setRight(const QString &type, const QString &description, bool granted);
    bool isAdmin() const;
    bool autoCalculation() const { return autoCalc == QLatin1String("1"); }
};

// The login of the administrator, who manages the other users.
inline constexpr const char *kAdminLogin = "admin";

} // namespace orva
