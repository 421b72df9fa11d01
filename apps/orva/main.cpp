// The desktop client: the start-up sequence, then the main window and its message loop.
//   orva [--home DIR] [-TEST]

#include "foundation/orvaerror.h"
#include "platform/homefolder.h"
#include "startup/startup.h"
#include "ui/mainwindow/mainwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QPainter>
#include <QSplashScreen>

#include <memory>

namespace {

class DesktopStartupUi : public orva::StartupUi
{
public:
    explicit DesktopStartupUi(std::unique_ptr<orva::TfmMain> &window)
        : m_window(window)
    {
    }

    void showError(const QString &text, const QString &caption) override
    {
        QMessageBox::critical(nullptr, caption, text);
    }

    void showSplash(const QString &programVersion) override
    {
        QPixmap picture(420, 160);
        picture.fill(QColor(0x1f, 0x4e, 0x79));
        QPainter painter(&picture);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPointSize(28);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRect(0, 20, 420, 70), Qt::AlignCenter, QStringLiteral("ORVA"));
        font.setPointSize(10);
        font.setBold(false);
        painter.setFont(font);
        painter.drawText(QRect(0, 90, 420, 50), Qt::AlignCenter,
            QStringLiteral("Версия %1\nЗагрузка…").arg(programVersion));
        painter.end();
        m_splash = std::make_unique<QSplashScreen>(picture);
        m_splash->setObjectName(QStringLiteral("splash"));
        m_splash->show();
        QApplication::processEvents();
    }

    void closeSplash() override
    {
        if (m_splash)
            m_splash->close();
        m_splash.reset();
    }

    int runMessageLoop() override
    {
        const int result = QApplication::exec();
        // The window uses the settings and the repository, which end with the start-up.
        m_window.reset();
        return result;
    }

private:
    std::unique_ptr<orva::TfmMain> &m_window;
    std::unique_ptr<QSplashScreen> m_splash;
};

} // namespace

int main(int argc, char **argv)
{
    // The program's own file dialogs behave alike on every desktop, and accessibility tools
    // and the whole-program checks can drive them.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orva"));
    QApplication::setApplicationVersion(QStringLiteral(ORVA_VERSION));
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(orva::homeOption());
    // The developer's test mode; read again where it matters.
    parser.addOption(QCommandLineOption(
        { QStringLiteral("TEST"), QStringLiteral("test") }, QStringLiteral("Test mode.")));
    parser.process(app);

    orva::StartupOptions options;
    try {
        options.programFolder = orva::homeOptionValue(parser);
    } catch (const orva::OrvaError &error) {
        QMessageBox::critical(nullptr, QStringLiteral("Ошибка"), error.message());
        return 2;
    }
    options.executablePath = QCoreApplication::applicationFilePath();

    std::unique_ptr<orva::TfmMain> window;
    DesktopStartupUi ui(window);
    return orva::RunStartup(options, ui, [&window, &ui](orva::StartupContext &context) {
        orva::MainWindowServices services;
        // The login windows must not open behind the splash window.
        services.beforeLogin = [&ui] { ui.closeSplash(); };
        window = std::make_unique<orva::TfmMain>(context, std::move(services));
        if (!window->FormCreate()) {
            window.reset();
            return false;
        }
        window->showMaximized();
        return true;
    });
}
