#include "app/RunOptions.h"

#include "base/Exceptions.h"

#include <QCommandLineParser>

TRunOptions ParseRunOptions(const QStringList& arguments, bool& helpRequested, QString& helpText) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Walk over a generated desert landscape."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption framesOption(QStringLiteral("frames"),
                                          QStringLiteral("End the program after <N> painted frames."),
                                          QStringLiteral("N"));
    const QCommandLineOption screenshotOption(QStringLiteral("screenshot"),
                                              QStringLiteral("Save the 3D view as a PNG image at <path> on exit."),
                                              QStringLiteral("path"));
    const QCommandLineOption reportOption(QStringLiteral("report"),
                                          QStringLiteral("Write a JSON report of the final state to <path> on exit."),
                                          QStringLiteral("path"));
    const QCommandLineOption landCoverOption(
        QStringLiteral("land-cover"),
        QStringLiteral("Build the same landscape with land cover: every tile is drawn with its own generated, "
                       "lit and shadowed texture instead of the shared ground texture."));
    parser.addOptions({framesOption, screenshotOption, reportOption, landCoverOption});

    if (!parser.parse(arguments)) throw Exception(parser.errorText().toStdString());
    if (!parser.positionalArguments().isEmpty())
        throw Exception("Unexpected argument: " + parser.positionalArguments().first().toStdString());

    helpRequested = parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"));
    helpText = parser.helpText();

    TRunOptions options;
    options.LandCover = parser.isSet(landCoverOption);
    if (parser.isSet(framesOption)) {
        bool ok = false;
        const int frames = parser.value(framesOption).toInt(&ok);
        if (!ok || frames < 1)
            throw Exception("--frames needs a whole number of at least 1, not \"" +
                            parser.value(framesOption).toStdString() + "\"");
        options.Frames = frames;
    }
    for (const auto& [option, target] : {std::pair{&screenshotOption, &options.ScreenshotPath},
                                          std::pair{&reportOption, &options.ReportPath}}) {
        if (!parser.isSet(*option)) continue;
        *target = parser.value(*option);
        if (target->isEmpty()) throw Exception("--" + option->names().first().toStdString() + " needs a file path");
    }
    return options;
}
