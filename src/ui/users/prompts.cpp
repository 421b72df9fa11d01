/*
 * Fills a Prompts with the standard implementations: each member forwards to QMessageBox or
 * QFileDialog. The lambdas capture nothing, so the returned struct holds no references and can be
 * copied freely.
 */
#include "ui/users/prompts.h"

#include <QFileDialog>

namespace orva {

Prompts Prompts::standard()
{
    Prompts prompts;
    prompts.inform = [](QWidget *parent, const QString &text, const QString &caption) {
        // The struct passes text before caption; QMessageBox takes the caption first, hence the
        // swap.
        QMessageBox::information(parent, caption, text);
    };
    prompts.ask = [](QWidget *parent, const QString &text, const QString &caption,
                      QMessageBox::StandardButtons buttons) {
        return QMessageBox::question(parent, caption, text, buttons);
    };
    prompts.chooseFolder = [](QWidget *parent, const QString &caption) {
        return QFileDialog::getExistingDirectory(parent, caption);
    };
    prompts.chooseFile = [](QWidget *parent, const QString &caption, const QString &folder,
                             const QString &filter) {
        // getOpenFileName returns an empty string when cancelled, which is the empty result the
        // struct promises.
        return QFileDialog::getOpenFileName(parent, caption, folder, filter);
    };
    return prompts;
}

} // namespace orva
