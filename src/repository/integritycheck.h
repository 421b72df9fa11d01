#pragma once
// The integrity check of the form repository: run once per start on a background thread at
// idle priority, its outcome handed to the main thread, applied to TStore and announced.

#include "repository/seal.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QThread>

namespace orva {

class TStore;

struct RepositoryCheckResult
{
    SealVerdict::Status status = SealVerdict::NotChecked;
    // The short text kept by TStore for its status line (catalogue version and what changed).
    QString report;
    // Everything the check found, one line each.
    QStringList details;
};

// Checks the repository at `root`. Runs of the check never overlap: a second caller waits for
// the first. Touches neither TStore nor the string table, so any thread may call it.
RepositoryCheckResult checkRepository(
    const QString &root, const RepositorySeal::CancelCheck &cancelled = {});

// Applies a result to `store` and logs a repository that could not be checked or is damaged.
// Main thread only.
void applyRepositoryCheck(TStore &store, const RepositoryCheckResult &result);

// Checks `store`'s repository on the calling (main) thread and applies the outcome. Answers an
// empty text when the repository is intact, the damage remark (string 255) when it is damaged,
// and the reason when it could not be checked.
QString RunRepositoryCheck(TStore &store);

// The background check. Emits `checked` once from its thread; receivers in the main thread get
// it through their event loop.
class TCalculateRepository : public QThread
{
    Q_OBJECT
public:
    explicit TCalculateRepository(const QString &repositoryRoot, QObject *parent = nullptr);
    // Asks a running check to stop and waits for it.
    ~TCalculateRepository() override;

    // Starts the check at idle priority.
    void resume() { start(QThread::IdlePriority); }

signals:
    void checked(const orva::RepositoryCheckResult &result);

protected:
    void run() override;

private:
    const QString m_root;
};

// Creates the background check of `store`'s repository, not yet started: connect to `checked`,
// then call resume(). When the check ends, the outcome is applied to `store` on the main
// thread first, then `checked` reaches the other receivers; the thread object deletes itself
// afterwards (hold it in a QPointer), or goes with `parent`, which waits for it.
TCalculateRepository *createRepositoryCheck(TStore &store, QObject *parent = nullptr);

} // namespace orva

Q_DECLARE_METATYPE(orva::RepositoryCheckResult)
