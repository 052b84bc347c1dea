#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>

namespace shell {

// What lumo's command line asks for (see --help).
struct LaunchOptions {
    std::optional<QString> dataFolder;
    int width = 390;
    int height = 844;
    std::optional<QString> screenshot;
    double screenshotAfterSeconds = 3;
    bool quitAfterFirstFrame = false;
    std::optional<QString> backend;
    std::optional<QString> automationSocket;
    QStringList serverArguments;
};

// lumo's options, described for --help, and read from a command line.
class LaunchOptionsParser {
  public:
    LaunchOptionsParser();
    // The parser itself, for --help and --version (which print and exit).
    [[nodiscard]] QCommandLineParser& parser() { return parser_; }
    // `arguments` with the program's name first. Unknown options, a missing value, a size that is not
    // WxH with both above 0, or a delay that is not a number of seconds give none and the message
    // in `error`.
    [[nodiscard]] std::optional<LaunchOptions> parse(const QStringList& arguments, QString& error);

  private:
    QCommandLineParser parser_;
    QCommandLineOption data_, size_, screenshot_, after_, firstFrame_, backend_, automation_,
        serverArguments_;
};

// Whether the command line only asks for --help or --version (answered without a display).
bool onlyAsksForInformation(const QStringList& arguments);

} // namespace shell
