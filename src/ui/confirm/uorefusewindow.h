#pragma once
// The viewer of an authorised agency's review protocol ("Протокол рассмотрения формы налоговой
// отчетности"): the protocol's fields and rows, read-only here, with its print.

#include "ui/confirm/uorefuse.h"
#include "ui/prompts/windowprompts.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace orva {

class ConfirmCrypto;

class TfmUORefuse : public QDialog
{
    Q_OBJECT

public:
    // `homeFolder` holds the report template; the save and send buttons show as the caller asks.
    TfmUORefuse(UoRefuseProtocol protocol, QString homeFolder, WindowPrompts prompts, bool withSaveAndSend = false,
        QWidget *parent = nullptr);

    // The field of an attribute of the protocol ("uoname", "rnn" ...).
    QLineEdit *field(const char *attribute) const;
    QTableWidget *table() const { return m_table; }
    QPushButton *printButton() const { return m_print; }

    void Print();

private:
    UoRefuseProtocol m_protocol;
    QString m_home;
    WindowPrompts m_prompts;
    QTableWidget *m_table = nullptr;
    QPushButton *m_print = nullptr;
};

// Reads the protocol at `path` and shows it modally; any error is logged ("ReadRefuseData: ")
// and shown as "Ошибка при открытии протокола!" instead of the window. True when shown.
bool showUoRefuseProtocol(QWidget *parent, ConfirmCrypto &crypto, const QString &path, const QString &tempFolder,
    const QString &homeFolder, const WindowPrompts &prompts);

} // namespace orva
