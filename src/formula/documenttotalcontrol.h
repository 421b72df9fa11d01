#pragma once
// The whole-document check: every calculated value against what its formula gives now, every
// check formula and special check, required values, half-filled rows and amounts too long for
// their length, over the forms the document includes. Runs at construction; the findings and
// the error flag are read afterwards.

#include "formula/checkreport.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace orva {

class BaseElement;
class DocumentFormulaEngine;
class Form;
class Page;
class TDocumentData;

class TDocumentTotalControl
{
public:
    // Uses the document's own formula engine when it has one, else one of its own.
    explicit TDocumentTotalControl(TDocumentData &document, int mode = 0);
    ~TDocumentTotalControl();
    TDocumentTotalControl(const TDocumentTotalControl &) = delete;
    TDocumentTotalControl &operator=(const TDocumentTotalControl &) = delete;

    // A finding that fails the document was made.
    bool error() const { return m_error; }
    const QList<CheckReportLine> &lines() const { return m_lines; }
    QString reportText() const { return renderCheckReport(m_lines); }

    // The per-value check: a required value missing, or a special check that fails; empty
    // when the value passes.
    QString CheckValue(BaseElement &element, const QString &value, int sheet, int row);

    // Whether the check looks at this form: an appendix by its check box, a form with a main
    // form when that main form is the last appendix included.
    static bool isIncluded(const Form &form, QString &lastAppendix);

private:
    void run();
    void checkForm(Form &form);
    void checkPage(Page &page, int pageIndex);
    void checkRows(Page &page);
    // A stored value the element cannot hold (read so from a file): a failing line.
    void checkHeld(const BaseElement &element, const QString &value, int row, int sheet,
        const QString &rowLabel);
    void examine(
        BaseElement &element, const QString &value, int row, int sheet, const QString &rowLabel);
    // One value under examination and its place.
    struct Examined
    {
        BaseElement &element;
        const QString &value;
        int row;
        int sheet;
        const QString &rowLabel;
    };
    std::optional<QString> expectedValue(const Examined &x);
    void compareWithFormula(const Examined &x, const QString &expected);
    void checkAmountWidth(const Examined &x, const std::optional<QString> &expected);
    void runCheckScript(const Examined &x, const QString &message);
    void add(CheckLineKind kind, const Examined &x, const QString &text, bool setsError)
    {
        add(kind, &x.element, x.sheet, x.row, x.rowLabel, text, setsError);
    }
    void add(CheckLineKind kind, const BaseElement *element, int sheet, int row,
        const QString &rowLabel, const QString &text, bool setsError);
    static bool isExamined(const BaseElement &element);

    TDocumentData &m_document;
    int m_mode;
    std::unique_ptr<DocumentFormulaEngine> m_ownEngine;
    DocumentFormulaEngine *m_engine = nullptr;
    QList<CheckReportLine> m_lines;
    bool m_error = false;
};

} // namespace orva
