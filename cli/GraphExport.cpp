// The module approxia-fit-graph.so: the graph export of approxia-fit with the Qt it needs.
// It uses the executable's own dialogs and GIF writer (the executable exports its
// symbols); what it draws comes from the fit just made, as its argument.
#include "cli/GraphOnDemand.h"
#include "graph/DrawGraph.h"
#include "graph/GraphFileName.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <type_traits>

namespace {

// Qt's own remarks about the session (no runtime folder, no display) are not the tool's
// messages: stderr carries only those, and Qt's real errors.
void QtErrorsOnly(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        const QByteArray line = text.toLocal8Bit();
        std::fprintf(stderr, "approxia-fit: %s\n", line.constData());
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) void ApproxiaFitSaveGraph(const GraphContent& content,
                                                                           const std::string& dataFileName)
{
    static_assert(std::is_same_v<decltype(&ApproxiaFitSaveGraph), GraphExportFunction>);
    // Drawing needs a Qt application, but no screen: off screen it draws the same
    // whatever display the session has, or none (the user's platform could abort it).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QtErrorsOnly);
    static int argc = 1;
    static char name[] = "approxia-fit";
    static char* argv[] = {name, nullptr};
    QGuiApplication graphics(argc, argv);
    QImage image(GraphWidth, GraphHeight, QImage::Format_RGB32);
    DrawGraph(image, GraphAppearance{}, content);
    SaveGraphAsGif(PixelsOf(image), dataFileName, false);
}
