#pragma once
// The result window of the whole-document check: the report, read-only, and a button that
// saves it as a text file. Escape closes it.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace orva {

class TfmCheckDoc : public QDialog
{
    Q_OBJECT

public:
    explicit TfmCheckDoc(const QString &report, QWidget *parent = nullptr);

    QString text() const;
    // Writes the report to `path` (UTF-8) as a whole; FileError naming the file otherwise.
    void saveTo(const QString &path) const;

private:
    // The save dialog, then the file; a failed write shows an error box.
    void saveClicked();

    QPlainTextEdit *m_text;
    QPushButton *m_save;
};

} // namespace orva
