// The desktop client: the start-up sequence, then the main window and its message loop.
//   orva [--home DIR] [-TEST] [FILE.ovz]

#include "foundation/orvaerror.h"
#include "platform/homefolder.h"
#include "startup/startup.h"
#include "ui/mainwindow/mainwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QMessageBox>
#include <QPainter>
#include <QSplashScreen>
#include <QTimer>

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
    // The installed icon theme has the program's icon; a build folder has none, which is fine.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("orva")));
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(orva::homeOption());
    // The developer's test mode; read again where it matters.
    parser.addOption(QCommandLineOption(
        { QStringLiteral("TEST"), QStringLiteral("test") }, QStringLiteral("Test mode.")));
    // A document file opened from the desktop (the .desktop entry passes it).
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A document to open."),
        QStringLiteral("[FILE.ovz]"));
    parser.process(app);
    const QStringList files = parser.positionalArguments();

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
    return orva::RunStartup(options, ui, [&window, &ui, &files](orva::StartupContext &context) {
        orva::MainWindowServices services;
        // The login windows must not open behind the splash window.
        services.beforeLogin = [&ui] { ui.closeSplash(); };
        window = std::make_unique<orva::TfmMain>(context, std::move(services));
        if (!window->FormCreate()) {
            window.reset();
            return false;
        }
        window->showMaximized();
        // Once the main window is up, so that the document window opens inside it; the
        // program's own opening reports a file that is missing or unreadable.
        if (!files.isEmpty()) {
            const QString file = files.first();
            QTimer::singleShot(0, window.get(), [&window, file] {
                window->OpenDoc(file, orva::TfmMain::OpenMode::Edit);
            });
        }
        return true;
    });
}
