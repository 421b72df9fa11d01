#pragma once
// Which document versions the new-document menus offer: the catalogue as a tree of ticks by
// form group, version year and document, the rules by which a tick spreads, and the save.

#include "repository/store.h"

#include <QList>
#include <QString>

namespace orva {

class FormSelection
{
public:
    // A version group: the documents of one form group that share a year.
    struct VersionNode
    {
        QString text;
        bool checked = false;
        QList<int> entries; // indices into catalogue()
    };
    struct GroupNode
    {
        QString text;
        bool checked = false;
        QList<VersionNode> versions;
    };
    // The captions of the version groups: `version` + " " + year, and the one group of
    // registration orders, which have no year of their own.
    struct Captions
    {
        QString version;
        QString registrationOrders;
        // Interface strings 738 and 996.
        static Captions standard();
    };

    explicit FormSelection(TDocList catalogue, Captions captions = Captions::standard());
    // The whole catalogue of `store` (TStoreError when it cannot be read).
    static FormSelection read(const TStore &store, Captions captions = Captions::standard());

    const QList<GroupNode> &groups() const { return m_groups; }
    const TDocList &catalogue() const { return m_catalogue; }
    // The entries ticked for the menus, in catalogue order.
    TDocList ticked() const;
    // The index of the entry of `type` and `version`, -1 when there is none.
    int indexOf(const QString &type, const QString &version) const;
    // True once a tick changed since the catalogue was read or last saved.
    bool isModified() const { return m_modified; }

    // What the box of a version or group shows: whether all, some or none of the documents
    // below it are ticked. The stored group and version flags say only what the last toggle
    // left; a document ticked or unticked on its own changes what its boxes show.
    enum class Ticks { None, Some, All };
    Ticks versionTicks(int group, int version) const;
    Ticks groupTicks(int group) const;

    // The toggles of the tree. A document takes its group and version flags with it; a version
    // or group passes its state down to every document below it.
    void setDocumentChecked(int entry, bool checked);
    void setVersionChecked(int group, int version, bool checked);
    void setGroupChecked(int group, bool checked);

    // Writes the ticks to docs.xml through `store` and answers the entries now ticked there
    // (TStoreError when that fails; the file then stays as it was). Only the ticks are taken
    // over: the catalogue is read again first, so entries another writer added, changed or
    // removed since it was read here stay as that writer left them.
    TDocList save(TStore &store);

private:
    void build();
    QString versionText(const TDocDefs &defs) const;

    TDocList m_catalogue;
    Captions m_captions;
    QList<GroupNode> m_groups;
    bool m_modified = false;
};

} // namespace orva
