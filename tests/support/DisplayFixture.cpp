#include "tests/support/DisplayFixture.h"
#include "tests/support/TestProcess.h"

#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>

namespace CorTest {

namespace {

std::map<std::string, std::string> ReadDisplayFacts(const std::string &file)
{
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("display facts " + file +
            " are missing: the display fixture did not start (see the output of its fixture:display-*:start test)");
    std::map<std::string, std::string> facts;
    std::string line;
    while (std::getline(in, line)) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            facts[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return facts;
}

const std::string &RequireFact(const std::map<std::string, std::string> &facts, const std::string &key)
{
    const auto found = facts.find(key);
    if (found == facts.end() || found->second.empty())
        throw std::runtime_error("display facts have no " + key);
    return found->second;
}

} // namespace

DisplayFixture DisplayFixture::Load()
{
    const char *file = std::getenv("COR_TEST_DISPLAY_FACTS");
    if (!file || !*file)
        throw std::runtime_error("COR_TEST_DISPLAY_FACTS is not set: run this test through ctest, whose fixtures "
                                 "start the display (cor_use_display_fixture)");
    const std::map<std::string, std::string> facts = ReadDisplayFacts(file);
    DisplayFixture fixture;
    fixture.display = QString::fromStdString(RequireFact(facts, "display"));
    fixture.xauthority = QString::fromStdString(RequireFact(facts, "xauthority"));
    fixture.screenWidth = std::stoi(RequireFact(facts, "screen_width"));
    fixture.screenHeight = std::stoi(RequireFact(facts, "screen_height"));
    const auto trayPid = facts.find("tray_pid");
    fixture.hasTray = trayPid != facts.end() && !trayPid->second.empty();
    fixture.trayPid = fixture.hasTray ? std::stoi(trayPid->second) : 0;
    return fixture;
}

void DisplayFixture::Apply() const
{
    setenv("DISPLAY", display.toLocal8Bit().constData(), 1);
    setenv("XAUTHORITY", xauthority.toLocal8Bit().constData(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

QString RunXdotool(const QStringList &arguments)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (!xdotool.waitForFinished(10000) || xdotool.exitStatus() != QProcess::NormalExit || xdotool.exitCode() != 0) {
        throw std::runtime_error("xdotool " + arguments.join(QLatin1Char(' ')).toStdString() +
            " failed: " + QString::fromLocal8Bit(xdotool.readAllStandardError()).toStdString());
    }
    return QString::fromLocal8Bit(xdotool.readAllStandardOutput());
}

QRect TrayHostGeometry()
{
    // --shell prints WINDOW, X, Y, WIDTH, HEIGHT, SCREEN lines of the first visible match.
    const QString text =
        RunXdotool({"search", "--onlyvisible", "--class", "trayer", "getwindowgeometry", "--shell", "%@"});
    std::map<QString, int> values;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            values[line.left(equals)] = line.mid(equals + 1).toInt();
    }
    // trayer maps a tiny helper window before its panel; the panel's block comes last and wins.
    if (!values.count("WIDTH") || !values.count("HEIGHT"))
        return QRect();
    return QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
}

bool PrepareGuiTestProcess()
{
    try {
        DisplayFixture::Load().Apply();
    } catch (const std::exception &failure) {
        std::cerr << failure.what() << std::endl;
        return false;
    }
    PointLogsIntoTemporaryFolder();
    return true;
}

::testing::AssertionResult WaitUntilTrayIconIsEmbedded(const QSystemTrayIcon &icon)
{
    // The host docks the icon some time after it is shown and only then grows its panel for it, so
    // the panel is read again at every look: read before, it is the empty panel (2 px wide) and the
    // icon never lies in it. The icon is placed once its centre lies in the panel and neither has
    // moved since the look before (the host places it in steps).
    QRect trayHost;
    QRect at;
    QRect lastHost;
    QRect lastAt;
    std::string lookFailure;
    const auto placed = [&] {
        lastHost = trayHost;
        lastAt = at;
        at = icon.geometry();
        try {
            trayHost = TrayHostGeometry();
            lookFailure.clear();
        } catch (const std::runtime_error &failure) {
            // The host's windows may be changing; the next look asks again.
            lookFailure = failure.what();
            trayHost = QRect();
            return false;
        }
        return trayHost.contains(at.center()) && trayHost == lastHost && at == lastAt;
    };
    if (QTest::qWaitFor(placed, 5000))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the tray host at " << trayHost.x() << "," << trayHost.y() << " "
                                         << trayHost.width() << "x" << trayHost.height()
                                         << " did not embed the icon, which is at " << at.x() << "," << at.y() << " "
                                         << at.width() << "x" << at.height()
                                         << (lookFailure.empty() ? "" : "; the last look failed: ") << lookFailure;
}

} // namespace CorTest
