#pragma once
// The controls that show and edit one element for one sheet and row: one class per element
// type, each a Qt control of the right kind, registered with its element as an observer for
// as long as it lives.

#include "document/elementview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <memory>

namespace orva {

class BaseElement;
class TShowControler;
struct CurrencyLength;

// What every view shares: its element, sheet and row, the registration with the element, the
// enable rules and the steps of the exit pipeline.
class BoundView : public ElementView
{
public:
    // How the view's enabled state follows the element.
    enum class EnableRule {
        Edit, // disabled when read-only, view-only or identity-locked
        List, // disabled when read-only or view-only
        ShownOnly, // enabled exactly when not view-only
        Always, // labels: never disabled
        // Enable messages act alike on all but Always: 0 disables, 1 enables unless view-only,
        // 2 enables unless identity-locked.
    };

    BoundView(TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget &widget,
        EnableRule rule);
    ~BoundView() override;
    BoundView(const BoundView &) = delete;
    BoundView &operator=(const BoundView &) = delete;

    BaseElement &element() const { return m_element; }
    int sheet() const { return m_sheet; }
    int row() const { return m_row; }
    QWidget &widget() const { return m_widget; }
    // The caption, with the row number for a row cell: the accessible name.
    QString caption() const;

    // The exit pipeline: normalise, validate, on-exit, check message, store. False when the
    // value was refused; nothing is stored then and the view keeps the focus.
    virtual bool commit() { return true; }
    // Whether leaving the view runs commit().
    virtual bool hasExitPipeline() const { return false; }
    // The per-type enabled state at creation (and after a row lock changes).
    virtual void applyEnabled();

    void deleteRow(int row) override;
    void setEnableState(ViewEnableState state) override;

protected:
    // Shows `error` in an information box; false.
    bool refuse(const QString &error);
    // Gives `text` to the element's one entry: a refusal is shown (false); the check's
    // message goes to the status bar, and is cleared once when the value passes again; the
    // control then shows the value as stored.
    bool enter(const QString &text);
    // Stores a click on a tick as it is.
    void store(const QString &text);
    // Shared focus handling of the controls.
    void entered();
    void left(Qt::FocusReason reason);
    // True while the view writes its control from the element: edits then are not the user's.
    bool m_loading = false;
    TShowControler &m_presenter;

private:
    bool baseEnabled() const;
    BaseElement &m_element;
    int m_sheet;
    int m_row;
    QWidget &m_widget;
    EnableRule m_rule;
    bool m_messageShown = false;
};

class NumericView : public QLineEdit, public BoundView
{
public:
    NumericView(
        TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget *parent);
    void refresh() override;
    bool commit() override;
    bool hasExitPipeline() const override { return true; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

class CurrencyView : public QLineEdit, public BoundView
{
public:
    CurrencyView(
        TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget *parent);
    ~CurrencyView() override;
    void refresh() override;
    bool commit() override;
    bool hasExitPipeline() const override { return true; }
    void setEnableState(ViewEnableState) override { }

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void onEdited(const QString &text);
    std::unique_ptr<CurrencyLength> m_length;
    bool m_digitsOnly = false;
    bool m_digitTyped = false;
    QString m_accepted;
};

class DateView : public QLineEdit, public BoundView
{
public:
    DateView(TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget *parent);
    void refresh() override;
    bool commit() override;
    bool hasExitPipeline() const override { return true; }
    void applyEnabled() override;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void pickDate();
    bool m_registrationOrder = false;
};

class StringView : public QLineEdit, public BoundView
{
public:
    StringView(
        TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget *parent);
    void refresh() override;
    bool commit() override;
    bool hasExitPipeline() const override { return true; }

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

class ComboEditView : public QLineEdit, public BoundView
{
public:
    ComboEditView(
        TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget *parent);
    void refresh() override { }

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

class CheckView : public QCheckBox, public BoundView
{
public:
    CheckView(TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget *parent);
    void refresh() override;
    bool commit() override;
    bool hasExitPipeline() const override { return true; }

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onClicked(bool checked);
    bool m_app = false;
};

class RadioView : public QRadioButton, public BoundView
{
public:
    RadioView(TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget *parent);
    void refresh() override;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void onClicked(bool checked);
};

class ComboBoxView : public QComboBox, public BoundView
{
public:
    ComboBoxView(
        TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget *parent);
    void refresh() override;
    bool commit() override;
    bool hasExitPipeline() const override { return true; }

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

class LookupComboBoxView : public QComboBox, public BoundView
{
public:
    LookupComboBoxView(
        TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget *parent);
    void refresh() override;
    bool commit() override;
    bool hasExitPipeline() const override { return true; }
    // Fills the `initfield` target from the chosen record and applies the row lock.
    void applyInitField();
    bool hasInitField() const;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString selectedKey() const;
    int m_keyColumn = 0;
    bool m_skipNextChange = false;
};

class LabelView : public QLabel, public BoundView
{
public:
    LabelView(TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget *parent);
    void refresh() override;
    void setEnableState(ViewEnableState) override { }
};

class StaticMemoView : public QLabel, public BoundView
{
public:
    StaticMemoView(
        TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget *parent);
    void refresh() override;
    void setEnableState(ViewEnableState) override { }
};

// The view of `element` for (sheet, row) as a child of `parent`; null for a type without one.
BoundView *createElementView(
    TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget *parent);

} // namespace orva
