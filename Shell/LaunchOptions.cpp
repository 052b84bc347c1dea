/*
 * Declares the command line options and reads a command line into LaunchOptions. The constructor
 * registers the option objects, and parse later queries those same objects, checks size and delay,
 * and stops at the first error with a message. Nothing here prints or quits; that is left to the
 * caller.
 */
#include "Shell/LaunchOptions.h"

namespace shell {

// Size and delay carry default values, so parse can read them without asking whether they were
// given.
LaunchOptionsParser::LaunchOptionsParser()
    : data_("data", "Device data folder (default: the user's data folder).", "DIR"),
      size_("size", "Window size in points (default 390x844).", "WxH", "390x844"),
      screenshot_("screenshot", "Save the window as PNG, then quit.", "FILE"),
      after_("screenshot-after", "Seconds before the screenshot (default 3).", "SECONDS", "3"),
      firstFrame_("quit-after-first-frame", "Print the time to the first frame and quit."),
      backend_("backend", "Address of a running lumo-server (default: start one).", "URL"),
      automation_("automation",
                  "Let a test drive the window over this local socket, "
                  "which must lie in a folder only you can enter.",
                  "SOCKET"),
      serverArguments_("server-arguments",
                       "More options for the embedded lumo-server, separated by blanks "
                       "(e.g. \"--training-seconds 2 --pack-seconds 2\").",
                       "OPTIONS") {
    parser_.setApplicationDescription("Lumo: AI pictures and videos of and for you.");
    parser_.addHelpOption();
    parser_.addVersionOption();
    parser_.addOptions(
        {data_, size_, screenshot_, after_, firstFrame_, backend_, automation_, serverArguments_});
}

std::optional<LaunchOptions> LaunchOptionsParser::parse(const QStringList& arguments, QString& error) {
    // Unlike process(), QCommandLineParser's parse() returns on an error instead of printing it
    // and exiting.
    if (!parser_.parse(arguments)) {
        error = parser_.errorText();
        return std::nullopt;
    }
    LaunchOptions options;
    // Optional fields stay empty unless the option was given, so the caller can tell "not given"
    // from a value.
    if (parser_.isSet(data_)) options.dataFolder = parser_.value(data_);
    const auto parts = parser_.value(size_).split('x');
    bool wide = false, high = false;
    // Anything but two parts leaves both flags false and is refused below: "390" and "390x844x2"
    // fail, as does "390X844", since only a small x separates.
    const int width = parts.size() == 2 ? parts[0].toInt(&wide) : 0;
    const int height = parts.size() == 2 ? parts[1].toInt(&high) : 0;
    if (!wide || !high || width <= 0 || height <= 0) {
        error = "--size wants WxH, e.g. 390x844";
        return std::nullopt;
    }
    options.width = width;
    options.height = height;
    if (parser_.isSet(screenshot_)) options.screenshot = parser_.value(screenshot_);
    bool number = false;
    options.screenshotAfterSeconds = parser_.value(after_).toDouble(&number);
    // Zero is accepted; a negative delay is not.
    if (!number || options.screenshotAfterSeconds < 0) {
        error = "--screenshot-after wants a number of seconds, e.g. 3";
        return std::nullopt;
    }
    options.quitAfterFirstFrame = parser_.isSet(firstFrame_);
    if (parser_.isSet(backend_)) options.backend = parser_.value(backend_);
    if (parser_.isSet(automation_)) options.automationSocket = parser_.value(automation_);
    // "--pack-seconds 2" becomes two arguments. Repeated blanks add no empty ones, and without the
    // option the list is empty.
    options.serverArguments = parser_.value(serverArguments_).split(' ', Qt::SkipEmptyParts);
    return options;
}

// Compares the raw words, so it needs no parser; index 0 is the program's name and is skipped.
bool onlyAsksForInformation(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const auto& arg = arguments[i];
        if (arg == "--help" || arg == "-h" || arg == "--help-all" || arg == "--version" || arg == "-v")
            return true;
    }
    return false;
}

} // namespace shell
