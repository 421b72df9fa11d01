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
    QString report = verdict.catalogueVersion;
    auto append = [&report](const QString &text) {
        if (!report.isEmpty())
            report += QLatin1Char(' ');
        report += text;
    };
    const QStringList lines = verdict.lines();
    switch (verdict.status) {
    case RepositoryIntegrity::NotYetChecked:
    case RepositoryIntegrity::Intact:
        break;
    case RepositoryIntegrity::Damaged: {
        QStringList shown = lines.mid(0, kShownChanges);
        if (lines.size() > kShownChanges)
            shown << QStringLiteral("и ещё %1").arg(lines.size() - kShownChanges);
        append(QLatin1Char('(') + shown.join(QLatin1String("; ")) + QLatin1Char(')'));
        break;
    }
    case RepositoryIntegrity::NotChecked:
        append(QStringLiteral("(целостность не проверена: %1)").arg(verdict.problem));
        break;
    }
    return report;
}

void registerMetaType()
{
    static const int id = qRegisterMetaType<orva::RepositoryCheckResult>();
    Q_UNUSED(id);
}

} // namespace

RepositoryCheckResult checkRepository(
    const QString &root, const RepositorySeal::CancelCheck &cancelled)
{
    QMutexLocker locker(&checkLock());
    const SealVerdict verdict = RepositorySeal::verify(root, cancelled);
    return { verdict, reportOf(verdict) };
}

void applyRepositoryCheck(TStore &store, const RepositoryCheckResult &result)
{
    store.setIntegrity(result.status, result.report);
    if (result.status == RepositoryIntegrity::NotChecked) {
        AddLogMessage(QStringLiteral("[CheckRepository] Целостность репозитория не проверена: ")
                + result.problem,
            {}, LogError);
    } else if (result.status == RepositoryIntegrity::Damaged) {
        AddLogMessage(QStringLiteral("[CheckRepository] Нарушена целостность репозитория: ")
                + result.lines().join(QLatin1String("; ")),
            {}, LogError);
    }
}

QString RunRepositoryCheck(TStore &store)
{
    const RepositoryCheckResult result = checkRepository(store.RootPath());
    applyRepositoryCheck(store, result);
    switch (result.status) {
    case RepositoryIntegrity::NotYetChecked:
    case RepositoryIntegrity::Intact:
        return {};
    case RepositoryIntegrity::Damaged:
        return GetStringOr(kDamagedRemark, QStringLiteral("Нарушена целостность репозитория!"));
    case RepositoryIntegrity::NotChecked:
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
