#pragma once
// The windows of reference-book synchronisation and the web links: the period of a FROM_TO
// request, the proxy credentials of the web-link update, and the release notes.

#include <QDate>
#include <QDialog>

#include <functional>

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orva {

// "Синхронизация справочников": the period "C" … "по". OK with a start after the end shows
// the problem and keeps the dialog open; closing it otherwise is a cancelled request.
class TfmSyncPeriod : public QDialog
{
    Q_OBJECT

public:
    TfmSyncPeriod(const QDate &from, const QDate &to, std::function<void(const QString &text)> showProblem,
        QWidget *parent = nullptr);

    QDate from() const;
    QDate to() const;
    QDateEdit *fromEdit() const { return m_from; }
    QDateEdit *toEdit() const { return m_to; }
    QPushButton *okButton() const { return m_ok; }

    void accept() override;

    // The text shown when the start lies after the end.
    static QString orderProblem();

private:
    std::function<void(const QString &)> m_showProblem;
    QDateEdit *m_from;
    QDateEdit *m_to;
    QPushButton *m_ok;
};

// "Подключение к " + proxy: the user name and password the proxy server asks for.
class TfmProxyLogin : public QDialog
{
    Q_OBJECT

public:
    explicit TfmProxyLogin(const QString &proxyName, QWidget *parent = nullptr);

    QLineEdit *userEdit() const { return m_user; }
    QLineEdit *passwordEdit() const { return m_password; }

private:
    QLineEdit *m_user;
    QLineEdit *m_password;
};

// "Новое в этой версии": the release notes of the installation, read-only.
class TfmReleaseNotes : public QDialog
{
    Q_OBJECT

public:
    TfmReleaseNotes(const QString &text, QWidget *parent = nullptr);

    QPlainTextEdit *textView() const { return m_text; }

private:
    QPlainTextEdit *m_text;
};

} // namespace orva
