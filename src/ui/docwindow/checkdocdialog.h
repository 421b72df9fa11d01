#pragma once
// The result window of the whole-document check: the findings one per line, read-only, and a
// button that saves them as a text file. Activating a finding that has a place (double click,
// Enter) asks for its element and closes the window. Escape closes it.

#include "formula/checkreport.h"

#include <QDialog>
#include <QList>

class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

namespace orva {

class TfmCheckDoc : public QDialog
{
    Q_OBJECT

public:
    // A report as text only (a check that could not run).
    explicit TfmCheckDoc(const QString &report, QWidget *parent = nullptr);
    // The check's findings, each a line of the list.
    explicit TfmCheckDoc(const QList<CheckReportLine> &lines, QWidget *parent = nullptr);

    // The list of findings; null for a report given as text.
    QListWidget *findings() const { return m_findings; }

    QString text() const;
    // Writes the report to `path` (UTF-8) as a whole; FileError naming the file otherwise.
    void saveTo(const QString &path) const;

Q_SIGNALS:
    // A finding with a place was activated; the window closes after it.
    void findingActivated(const orva::CheckPlace &place);

private:
    void build(QWidget *content);
    // The save dialog, then the file; a failed write shows an error box.
    void saveClicked();
    void activate(QListWidgetItem *item);

    QPlainTextEdit *m_text = nullptr;
    QListWidget *m_findings = nullptr;
    QList<CheckReportLine> m_lines;
    QPushButton *m_save;
};

} // namespace orva
