#pragma once
// The small dialogs of the main window: the operation chooser for a dropped file, the
// document-saving settings, the archive cleaning and the about window.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace orva {

class TINI;

// "Выберите операцию": send or open one dropped file; nothing chosen at first.
class TfmSOper : public QDialog
{
    Q_OBJECT

public:
    explicit TfmSOper(QWidget *parent = nullptr);

    QRadioButton *sendButton() const { return m_send; }
    QRadioButton *openButton() const { return m_open; }

private:
    QRadioButton *m_send;
    QRadioButton *m_open;
};

// "Сохранение документов": the user's document folder and whether sent documents are kept in
// the archive.
class TfmConnect : public QDialog
{
    Q_OBJECT

public:
    // `confirm` asks string 308 when the archive is switched off; true goes on.
    TfmConnect(TINI &settings, std::function<bool(const QString &text)> confirm,
        std::function<QString(const QString &caption)> chooseFolder, QWidget *parent = nullptr);

    QLineEdit *folderEdit() const { return m_folder; }
    QCheckBox *archiveBox() const { return m_archive; }
    QPushButton *browseButton() const { return m_browse; }

    void accept() override;

private:
    TINI &m_settings;
    std::function<bool(const QString &)> m_confirm;
    std::function<QString(const QString &)> m_chooseFolder;
    QLineEdit *m_folder;
    QCheckBox *m_archive;
    QPushButton *m_browse;
};

// "Очистить архив": one year of the archive or all of it.
class TfmClearArcive : public QDialog
{
    Q_OBJECT

public:
    explicit TfmClearArcive(QWidget *parent = nullptr);

    QSpinBox *yearBox() const { return m_year; }
    QCheckBox *wholeArchiveBox() const { return m_whole; }
    int year() const;
    bool wholeArchive() const;

private:
    QSpinBox *m_year;
    QCheckBox *m_whole;
};

// "О программе".
class TfmAbout : public QDialog
{
    Q_OBJECT

public:
    TfmAbout(
        const QString &programVersion, const QString &catalogueVersion, QWidget *parent = nullptr);
};

} // namespace orva
