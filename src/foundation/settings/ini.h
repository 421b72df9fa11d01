#pragma once
// The program's settings file client.ini: every key the program keeps, with its default, and
// the per-user section of the user who logged in.

#include "foundation/inifile.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace orva {

// The settings object holds its file rather than being one, so callers reach client.ini only
// through the keys below and cannot write arbitrary sections.
class TINI
{
public:
    // Opens `repositoryFolder`/client.ini and puts it in order: a missing export folder gets
    // `programFolder` + "ree/", a filter state that is not an integer becomes 0, a delivery
    // client version of 0 becomes 3. Errors are logged ("Ошибка в TINI.Create: ...") and
    // construction completes with what was read. The server name and the delivery client's
    // version text are found by the start-up sequence and handed in with the setters below.
    TINI(const QString &repositoryFolder, const QString &programFolder);

    static QString fileNameIn(const QString &repositoryFolder);
    QString fileName() const { return m_file.fileName(); }

    // The program's version (as "0.1.0").
    QString GetProgramVersion() const { return m_programVersion; }

    bool GetSaveMessages() const;
    QString GetLastWorkedUser() const;
    // servis/isvkrt is "on".
    bool GetIsSkrt() const;
    QString GetOperDate() const;
    bool GetShowDeleteRowPopupButton() const;
    QString GetConfirmReportFontName() const;
    int GetKortCheckTimeOut() const;
    void SetCodexLinksVisible(bool visible);

    // KORT/Version, 0..255 (0 none, 2 or 3); written as 0 when missing. A stored value
    // outside 0..255 reads as 0.
    int GetKortVersion();
    void SetKortVersion(int version);
    // KORT/ServiceIP; written as "127.0.0.1" when missing.
    QString GetServiceIP();
    void SetServiceIP(const QString &address);

    QString GetExportDir() const;
    void SetExportDir(const QString &folder);

    // True when a command-line argument, upper-cased, is "-TEST".
    static bool IsTestMode(const QStringList &arguments = QCoreApplication::arguments());

    // Chooses the per-user section: the login name without "=", ";", "[", "]" and line breaks,
    // which would otherwise break the file's structure.
    void SetCurrentUser(const QString &loginName);
    QString currentUserSection() const { return m_userSection; }
    static QString userSectionName(const QString &loginName);

    // Keys of the user section. Reads answer the default while nobody has logged in; writes
    // then throw IniNameError (there is no section to write to).
    QString GetUserName() const;
    void SetUserName(const QString &name);
    bool GetSaveToArchive() const;
    void SetSaveToArchive(bool save);
    // What the user module keeps under pUser (never a readable password).
    QString GetUserPassword() const;
    void SetUserPassword(const QString &value);
    QString GetDocumentDir() const;
    void SetDocumentDir(const QString &folder);
    bool GetTotalChecking() const;
    // Whether a send keeps a copy of the document in the archive: the "save" key is not
    // empty (its default "0" counts as set).
    bool GetArchiveCopyOnSend() const;

    // Written when the user confirms leaving the program: servis/LastWorkedUser := the
    // UserName of the current user section (empty when nobody logged in).
    void SaveLastWorkedUser();

    QString GetServerName() const { return m_serverName; }
    void setServerName(const QString &name) { m_serverName = name.left(99); }
    // Version of the installed delivery client of version 2, "0.0.0.0" when it is not installed.
    QString deliveryClientVersion() const { return m_deliveryClientVersion; }
    void setDeliveryClientVersion(const QString &version) { m_deliveryClientVersion = version; }

private:
    // The program folder + "ree/".
    QString defaultExportDir() const;
    QString userValue(const QString &key, const QString &defaultValue = {}) const;

    IniFile m_file;
    QString m_programVersion;
    QString m_userSection;
    QString m_deliveryClientVersion = QStringLiteral("0.0.0.0");
    QString m_serverName;
    QString m_programFolder;
};

} // namespace orva
