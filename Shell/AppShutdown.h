#pragma once

#include <memory>

class QQmlApplicationEngine;

namespace shell {

// Ends, while the application object still exists, everything that draws text or decodes pictures
// on threads of its own: the QML engine with its windows (and their render threads, which lay out
// text with the application's fonts), the picture decoders and Qt's global thread pool. Left to
// the application's destructor, these could still be running, or still hold font faces and image
// plugins, while it unloads them. Call once exec() has returned, however the app was asked to quit
// (window closed, SIGTERM, Quit button); the Qt-backed services go too.
void finishBeforeApplicationEnds(std::unique_ptr<QQmlApplicationEngine>& engine);

} // namespace shell
