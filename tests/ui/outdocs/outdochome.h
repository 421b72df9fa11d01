/*
 * Gives each outgoing-registry test a throwaway home: a temporary folder with
 * Repository/OutDocs.xml, a registry over it, a helper that adds numbered entries with fixed
 * values, and one that reads back the ids a filter proxy shows in row order. Tests build expected
 * lists from the same numbers through guid.
 */
#pragma once
// A home with an outgoing registry for the outgoing window's tests: entries added by number.

#include "inbox/outdocmanager.h"
#include "ui/outdocs/outdoctablemodel.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace orva::test {

// Zero-pads n to twelve decimal digits in the last group, so guid(1) ends in -000000000001}; the
// braces are part of the result.
inline QString guid(int n)
{
    return QStringLiteral("{6F1E0C52-9A4B-4C1D-8E2F-%1}").arg(n, 12, 10, QLatin1Char('0'));
}

struct OutDocHome
{
    OutDocHome()
    {
        QDir(dir.path()).mkpath(QStringLiteral("Repository"));
        registry = std::make_unique<TOutDocManager>(file(QStringLiteral("Repository/OutDocs.xml")), dir.path() + QLatin1Char('/'));
        registry->Refresh();
    }
    QString file(const QString &relative) const { return dir.filePath(relative); }
    QString repository() const { return file(QStringLiteral("Repository")); }
    TDocument &add(int n, int state, const QString &owner = QStringLiteral("u1"), const QString &date = QStringLiteral("15.03.2026"))
    {
        auto entry = std::make_unique<TDocument>();
        entry->id = guid(n);
        entry->VKRTID = QStringLiteral("{AAAAAAAA-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0'));
        entry->state = state;
        entry->ownerid = owner;
        entry->date = date;
        entry->RNN = QStringLiteral("600400123456");
        entry->code = QStringLiteral("d101.06");
        entry->ver = QStringLiteral("5");
        entry->name = QStringLiteral("Декларация %1").arg(n);
        return *registry->Add(std::move(entry));
    }
    QStringList shownIds(const OutDocFilterProxy &proxy) const
    {
        QStringList ids;
        for (int row = 0; row < proxy.rowCount(); ++row)
            ids << proxy.idAt(row);
        return ids;
    }

    // Declared before registry, so the folder exists when the constructor uses it and is removed
    // only after the registry is destroyed.
    QTemporaryDir dir;
    std::unique_ptr<TOutDocManager> registry;
};

} // namespace orva::test
