#include "evalcommand.h"

#include "formula/calcparser.h"
#include "formula/calcvariables.h"
#include "formula/ecalcexcept.h"
#include "foundation/cappedread.h"
#include "foundation/orvaerror.h"

#include <QFile>

#include <cstdio>

namespace orva::cli {

namespace {

// As the formula environment answers a script: variables kept apart from the script, and a
// function call (the environment has none of its own) answered with a fixed text.
class EvalHost : public CalcHost
{
public:
    QString GetVariable(const QString &name) override { return variables.value(name); }
    void SetVariable(const QString &name, const QString &value) override
    {
        variables.setValue(name, value);
    }
    QString CallFunction(const QString &) override
    {
        return QStringLiteral("Функция была вызвана");
    }

    CalcVariables variables;
};

// The lines of a script: LF or CR LF line ends; a last line end adds no empty line.
QStringList scriptLines(QString text)
{
    if (text.startsWith(QChar(0xFEFF))) // a byte-order mark some editors write
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

// A script is a few lines; an input beyond this (a device, a runaway generator) is refused
// before it fills the memory.
constexpr qint64 kMaxScriptBytes = 4 * 1024 * 1024;

bool readScript(const QStringList &arguments, QString *script, QString *problem)
{
    if (arguments.size() == 1 && arguments.front() == QLatin1String("-")) {
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly)) {
            *problem = QStringLiteral("Не удалось прочитать сценарий со стандартного ввода.");
            return false;
        }
        const QByteArray bytes = input.read(kMaxScriptBytes + 1);
        if (bytes.size() > kMaxScriptBytes) {
            *problem = QStringLiteral("Сценарий на стандартном вводе длиннее %1 байт.")
                           .arg(kMaxScriptBytes);
            return false;
        }
        *script = QString::fromUtf8(bytes);
        return true;
    }
    if (arguments.size() == 2 && arguments.front() == QLatin1String("--file")) {
        try {
            *script = QString::fromUtf8(readFileWithCap(arguments.at(1), kMaxScriptBytes));
        } catch (const OrvaError &error) {
            *problem = QStringLiteral("Не удалось прочитать файл сценария: ") + error.message();
            return false;
        }
        return true;
    }
    if (arguments.size() == 1) {
        *script = arguments.front();
        return true;
    }
    *problem = QStringLiteral(
        "Использование: orva-cli eval СЦЕНАРИЙ | orva-cli eval - | orva-cli eval --file ФАЙЛ");
    return false;
}

} // namespace

int runEvalCommand(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QString script;
    QString problem;
    if (!readScript(arguments, &script, &problem)) {
        err << problem << Qt::endl;
        return 2;
    }
    EvalHost host;
    TCalcParser parser;
    parser.setHost(&host);
    std::optional<QString> result;
    try {
        result = parser.execute(scriptLines(script));
    } catch (const ECalcExcept &error) {
        err << error.message() << Qt::endl;
        return 2;
    }
    for (const auto &[name, value] : host.variables.entries())
        out << name << '=' << value << '\n';
    if (result)
        out << '=' << *result << '\n';
    out.flush();
    return 0;
}

} // namespace orva::cli
