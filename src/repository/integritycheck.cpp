/*
 * Runs the repository seal check, turns its verdict into a short report and applies it to TStore,
 * either at once on the calling thread or from a QThread whose result returns through a queued
 * signal. checkRepository holds one process-wide mutex, so overlapping checks run one after
 * another. The thread's cancel callback polls its interruption flag, so destroying the object
 * stops a running check before waiting for it.
 */
#include "repository/integritycheck.h"

#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "repository/store.h"

#include <QMutex>
#include <QMutexLocker>

namespace orva {

namespace {

constexpr StringId kDamagedRemark = 255;
constexpr int kShownChanges = 3;

QMutex &checkLock()
{
    static QMutex lock;
    return lock;
}

QString reportOf(const SealVerdict &verdict)
{
    // Report = catalogue version plus a parenthesised part: for damage at most three changes, five
    // details giving the first three plus "и ещё 2"; for an unchecked repository all reasons; for
    // an intact one nothing.
    QString report = verdict.catalogueVersion;
    auto append = [&report](const QString &text) {
        if (!report.isEmpty())
            report += QLatin1Char(' ');
        report += text;
    };
    switch (verdict.status) {
    case SealVerdict::Intact:
        break;
    case SealVerdict::Damaged: {
        QStringList shown = verdict.details.mid(0, kShownChanges);
        if (verdict.details.size() > kShownChanges)
            shown << QStringLiteral("и ещё %1").arg(verdict.details.size() - kShownChanges);
        append(QLatin1Char('(') + shown.join(QLatin1String("; ")) + QLatin1Char(')'));
        break;
    }
    case SealVerdict::NotChecked:
        append(QStringLiteral("(целостность не проверена: %1)")
                   .arg(verdict.details.join(QLatin1String("; "))));
        break;
    }
    return report;
}

RepositoryIntegrity integrityOf(SealVerdict::Status status)
{
    switch (status) {
    case SealVerdict::Intact:
        return RepositoryIntegrity::Intact;
    case SealVerdict::Damaged:
        return RepositoryIntegrity::Damaged;
    case SealVerdict::NotChecked:
        break;
    }
    // Any status the switch does not return for counts as not checked.
    return RepositoryIntegrity::NotChecked;
}

void registerMetaType()
{
    // The static local registers the type once; queued delivery of `checked` across threads needs
    // the registration.
    static const int id = qRegisterMetaType<orva::RepositoryCheckResult>();
    Q_UNUSED(id);
}

} // namespace

RepositoryCheckResult checkRepository(
    const QString &root, const RepositorySeal::CancelCheck &cancelled)
{
    QMutexLocker locker(&checkLock());
    const SealVerdict verdict = RepositorySeal::verify(root, cancelled);
    return { verdict.status, reportOf(verdict), verdict.details };
}

void applyRepositoryCheck(TStore &store, const RepositoryCheckResult &result)
{
    store.setIntegrity(integrityOf(result.status), result.report);
    if (result.status == SealVerdict::NotChecked) {
        AddLogMessage(QStringLiteral("[CheckRepository] Целостность репозитория не проверена: ")
                + result.details.join(QLatin1String("; ")),
            {}, LogError);
    } else if (result.status == SealVerdict::Damaged) {
        AddLogMessage(QStringLiteral("[CheckRepository] Нарушена целостность репозитория: ")
                + result.details.join(QLatin1String("; ")),
            {}, LogError);
    }
}

QString RunRepositoryCheck(TStore &store)
{
    const RepositoryCheckResult result = checkRepository(store.RootPath());
    applyRepositoryCheck(store, result);
    switch (result.status) {
    case SealVerdict::Intact:
        return {};
    case SealVerdict::Damaged:
        // GetString may throw for a missing string; the damage remark then falls back to a fixed
        // text.
        try {
            return TResourceStr::instance().GetString(kDamagedRemark);
        } catch (const OrvaError &) {
            return QStringLiteral("Нарушена целостность репозитория!");
        }
    case SealVerdict::NotChecked:
        break;
    }
    return result.report;
}

TCalculateRepository::TCalculateRepository(const QString &repositoryRoot, QObject *parent)
    : QThread(parent)
    , m_root(repositoryRoot)
{
    registerMetaType();
}

TCalculateRepository::~TCalculateRepository()
{
    requestInterruption();
    wait();
}

void TCalculateRepository::run()
{
    const RepositoryCheckResult result
        = checkRepository(m_root, [this] { return isInterruptionRequested(); });
    emit checked(result);
}

TCalculateRepository *createRepositoryCheck(TStore &store, QObject *parent)
{
    auto *thread = new TCalculateRepository(store.RootPath(), parent);
    // The thread object lives in the main thread, so this runs there, queued.
    QObject::connect(thread, &TCalculateRepository::checked, thread,
        [&store](const RepositoryCheckResult &result) { applyRepositoryCheck(store, result); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    return thread;
}

} // namespace orva
