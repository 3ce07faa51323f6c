// Approxia: least-squares curves through two-column data, in one window.
//
//   approxia [FILE]       the window; FILE is opened as Ctrl+O would open it
//   approxia --help, -h   what this is, on standard output, without a window
//   approxia --version
// Long options may be shortened while they stay unambiguous (--he, --ver).

#include "app/EndSignals.h"
#include "app/QtUserInterface.h"
#include "app/MainWindow.h"
#include "base/LongOptions.h"
#include "base/PathText.h"
#include "base/SafeFile.h"
#include "graph/DrawGraph.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* UsageText =
    "Usage: approxia [FILE]\n"
    "\n"
    "Opens the Approxia window, which fits least-squares curves (a polynomial or\n"
    "Y = A*exp(B*x)) to two-column data files and draws them. FILE, when given, is\n"
    "opened at once, as Ctrl+O would open it.\n"
    "\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n"
    "\n"
    "Long options may be shortened while they stay unambiguous.\n"
    "The window needs a display (X11 or Wayland). approxia-fit does the same fits,\n"
    "reports and files without one.\n";

// Writes `text` to standard output; a failed write or close is an error.
int PrintAndEnd(const std::string& text)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (std::fclose(stdout) != 0 || !written || !flushed) {
        std::fprintf(stderr, "approxia: write error: %s\n", std::strerror(written && flushed ? errno : error));
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

int UsageError(const std::string& problem)
{
    std::fprintf(stderr, "approxia: %s\nTry 'approxia --help' for more information.\n", problem.c_str());
    return 2;
}

// What the command line asks for: the status to end with at once (help, version, a usage
// error), or the window with the file to open (empty for none), the file's bytes as given.
struct Request {
    std::optional<int> status;
    std::string file;
};

Request ReadCommandLine(int argc, char** argv)
{
    Request request;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (options && argument == "--") {
            options = false;
        } else if (options && argument == "-h") {
            return {PrintAndEnd(UsageText), {}};
        } else if (options && argument.starts_with("--")) {
            const std::string_view given = argument.substr(2);
            const std::string_view name = given.substr(0, given.find('='));
            std::string problem;
            const std::optional<std::size_t> option = MatchLongOption(name, {"help", "version"}, problem);
            if (!option)
                return {UsageError(problem), {}};
            if (name.size() < given.size())
                return {UsageError(std::string("option --") + (*option == 0 ? "help" : "version") + " takes no value"), {}};
            if (*option == 0)
                return {PrintAndEnd(UsageText), {}};
            return {PrintAndEnd(std::string("approxia ") + APPROXIA_VERSION + "\n"), {}};
        } else if (options && argument.size() > 1 && argument.front() == '-') {
            return {UsageError("unknown option " + std::string(argument)), {}};
        } else if (!request.file.empty() || argument.empty()) {
            return {UsageError(argument.empty() ? "an empty FILE name" : "only one FILE can be opened"), {}};
        } else {
            request.file = argument;
        }
    }
    return request;
}

bool Named(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

// The platform plugins that show windows on a display named by DISPLAY or WAYLAND_DISPLAY;
// the others (offscreen, a frame buffer, VNC) are their own business.
bool NeedsDisplay()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || !*platform)
        return true;
    const std::string_view name(platform);
    return name.starts_with("xcb") || name.starts_with("wayland");
}

void TellNoDisplay(const std::string& why)
{
    std::fprintf(stderr,
                 "approxia: %s: the window needs an X11 or Wayland display; approxia-fit works without one\n",
                 why.c_str());
}

// While the toolkit connects to the display, its messages are held back: when it cannot
// connect, the one line of TellNoDisplay stands for all of them and the program ends with
// status 1; otherwise they are let out as they came.
struct HeldMessage {
    QtMsgType type;
    QString text;
};
std::vector<HeldMessage> heldMessages;
QtMessageHandler toolkitHandler = nullptr;

void PassOn(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (toolkitHandler)
        toolkitHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        heldMessages.push_back({type, text});
        return;
    }
    for (const HeldMessage& held : heldMessages)
        if (held.text.contains(QLatin1String("connect to display"))) {
            const char* display = std::getenv("DISPLAY");
            TellNoDisplay(std::string("cannot connect to the display") + (display && *display ? std::string(" ") + display : ""));
            std::_Exit(EXIT_FAILURE);
        }
    for (const HeldMessage& held : heldMessages)
        PassOn(held.type, QMessageLogContext(), held.text);
    PassOn(type, context, text);
}

void LetMessagesOut()
{
    qInstallMessageHandler(toolkitHandler);
    for (const HeldMessage& held : heldMessages)
        PassOn(held.type, QMessageLogContext(), held.text);
    heldMessages.clear();
}

} // namespace

int main(int argc, char** argv)
{
    const Request request = ReadCommandLine(argc, argv);
    if (request.status)
        return *request.status;
    if (NeedsDisplay() && !Named("DISPLAY") && !Named("WAYLAND_DISPLAY")) {
        TellNoDisplay("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
        return EXIT_FAILURE;
    }
    // A file named on the command line (the desktop's "Open with") is opened once the
    // window shows; its path, as the bytes given, is taken before the start-up changes the
    // current folder.
    const std::string startFile = request.file.empty() ? std::string() : AbsolutePath(request.file);

    IgnoreFileSizeSignal();
    // The toolkit sees no argument: the command line is ours alone.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    toolkitHandler = qInstallMessageHandler(HoldMessage);
    QApplication application(toolkitArgc, toolkitArgv);
    LetMessagesOut();
    // The window's face for every dialog and menu as well.
    QFont font = GraphFont(false);
    font.setStyleStrategy(QFont::PreferDefault);
    QApplication::setFont(font);

    // The interface is Russian, and so are Qt's own dialogs where their translation is
    // installed.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    QtUserInterface userInterface;
    SetDialogs(&userInterface);
    // The main window: its creation checks the drive, reads the settings file and sets the
    // current folder, which its browser window, created hidden at its end, then lists.
    MainWindow mainWindow;
    int status = EXIT_FAILURE;
    if (!mainWindow.Terminated()) {
        // Logging out ends the program as the close button does.
        const EndSignals endSignals(&mainWindow);
        mainWindow.show();
        if (!startFile.empty())
            QTimer::singleShot(0, &mainWindow, [&] { mainWindow.OpenDataFile(startFile); });
        status = application.exec();
    }
    SetDialogs(nullptr);
    return status;
}
