/*
 * Keeps the requested state beside the QMediaPlayer, so isPlaying() follows what was asked rather
 * than what the backend is doing. At aboutToQuit the player is given up; later calls still update
 * the fields but play nothing.
 */
#include "Shell/DesktopMediaPlayer.h"

#include "Kit/Foundation/Log.h"

#include <QCoreApplication>
#include <QMediaPlayer>
#include <QUrl>

namespace shell {

DesktopMediaPlayer::DesktopMediaPlayer() : player_(std::make_unique<QMediaPlayer>()) {
    QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, player_.get(),
                     [this](QMediaPlayer::Error, const QString& message) {
                         failed_ = true;
                         kit::log("Video " + source_ + " cannot play: " + message.toStdString());
                     });
    if (auto* application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, player_.get(), [this] {
            player_->stop();
            // Cuts the error handler, which captures this, before the player outlives this object.
            player_->disconnect();
            // Deleted by the application's last clean-up, not inside this call.
            player_.release()->deleteLater();
        });
}

DesktopMediaPlayer::~DesktopMediaPlayer() {
    if (player_) player_->stop();
}

void DesktopMediaPlayer::load(const std::string& source, bool loops) {
    source_ = source;
    // Loading cancels an earlier play(), so play() has to follow load().
    wantsPlaying_ = false;
    failed_ = false;
    if (!player_) return;
    const QString text = QString::fromStdString(source);
    // Text with "://" or a leading "file:" is taken as a URL; "/tmp/a.mp4" becomes a local file
    // URL.
    QUrl url = text.contains("://") || text.startsWith("file:") ? QUrl(text) : QUrl::fromLocalFile(text);
    player_->setLoops(loops ? QMediaPlayer::Infinite : QMediaPlayer::Once);
    player_->setSource(source.empty() ? QUrl() : url);
}

void DesktopMediaPlayer::play() {
    wantsPlaying_ = true;
    if (player_ && !player_->source().isEmpty()) player_->play();
}

void DesktopMediaPlayer::pause() {
    wantsPlaying_ = false;
    if (player_) player_->pause();
}

bool DesktopMediaPlayer::isPlaying() const {
    return player_ && wantsPlaying_ && !source_.empty() && !failed_;
}

} // namespace shell
