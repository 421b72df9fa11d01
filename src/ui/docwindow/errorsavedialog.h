#pragma once
// The error confirmation window: the whole-document check found errors; OK goes ahead with
// the command's action anyway, Cancel stops it, and the protocol button shows the report.

#include "ui/docwindow/browserprompts.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace orva {

class TfmErrorSave : public QDialog
{
    Q_OBJECT

public:
    TfmErrorSave(ErrorSaveMode mode, const QString &documentName, const QString &report,
        QWidget *parent = nullptr);

    QLabel *label() const { return m_label; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *protocolButton() const { return m_protocol; }

    // The OK caption of a mode: the delivery commands' own word, a plain "OK" for saving.
    static QString okCaption(ErrorSaveMode mode);

private:
    void showProtocol();

    QString m_report;
    QLabel *m_label;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    QPushButton *m_protocol;
};

} // namespace orva
