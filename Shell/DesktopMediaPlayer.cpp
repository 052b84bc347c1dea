#include "Shell/DesktopMediaPlayer.h"

#include "Kit/Foundation/Log.h"

#include <QMediaPlayer>
#include <QUrl>

namespace shell {

DesktopMediaPlayer::DesktopMediaPlayer() : player_(std::make_unique<QMediaPlayer>()) {
    QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, player_.get(),
                     [this](QMediaPlayer::Error, const QString& message) {
                         failed_ = true;
                         kit::log("Video " + source_ + " cannot play: " + message.toStdString());
                     });
}

DesktopMediaPlayer::~DesktopMediaPlayer() {
    player_->stop();
}

void DesktopMediaPlayer::load(const std::string& source, bool loops) {
    source_ = source;
    wantsPlaying_ = false;
    failed_ = false;
    const QString text = QString::fromStdString(source);
    QUrl url = text.contains("://") || text.startsWith("file:") ? QUrl(text) : QUrl::fromLocalFile(text);
    player_->setLoops(loops ? QMediaPlayer::Infinite : QMediaPlayer::Once);
    player_->setSource(source.empty() ? QUrl() : url);
}

void DesktopMediaPlayer::play() {
    wantsPlaying_ = true;
    if (!player_->source().isEmpty()) player_->play();
}

void DesktopMediaPlayer::pause() {
    wantsPlaying_ = false;
    player_->pause();
}

bool DesktopMediaPlayer::isPlaying() const {
    return wantsPlaying_ && !source_.empty() && !failed_;
}

} // namespace shell
