/*
 * Chooses what a video creation plays and runs it in a looping layer, paired with a media player
 * where one can be made. The caller owns both pointers: start fills them, and resume and fit take
 * them back later and accept null ones.
 */
#include "Lumo/LoopingVideo.h"

#include "Kit/Foundation/Bundle.h"
#include "Kit/Services/Services.h"
#include "Lumo/FileManagerHelper.h"

#include <cctype>
#include <string_view>

namespace lumo::looping {

std::optional<std::string> bundledVideo(const std::string& name) {
    auto file = kit::Bundle::main().pathForResource(name, "mp4");
    if (!file) return std::nullopt;
    return file->string();
}

bool parsesAsURL(const std::string& text) {
    if (text.empty()) return false;
    constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=%";
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // Both digits must lie inside the text: "%4" fails because 0 + 2 reaches its size of
            // 2, while "%41" passes. The digits are then visited again as ordinary characters.
            if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
                return false;
            continue;
        }
        if (c >= 0x80 || !(std::isalnum(c) || allowed.find(char(c)) != std::string_view::npos)) return false;
    }
    return true;
}

std::optional<std::string> videoSource(const VideoPack& video) {
    // The trailing space belongs to the resource name; trimming it would look up a different file.
    if (!parsesAsURL(video.videoUrl)) return bundledVideo("video_generating ");
    if (auto stored = FileManagerHelper().localFileURL(video.videoId, MediaKind::video))
        return stored->string();
    return video.videoUrl;
}

void start(const std::string& source, kit::View& host, const std::string& layerName,
           std::shared_ptr<kit::VideoView>& layer, std::shared_ptr<kit::MediaPlayer>& player) {
    auto& make = kit::Services::current().makeMediaPlayer;
    // Without a factory the player stays null, and the layer is still created and played.
    player = make ? make() : nullptr;
    if (player) player->load(source, true);
    layer = std::make_shared<kit::VideoView>();
    layer->setVideo(source, true, true);
    layer->setGravity(kit::VideoGravity::resizeAspectFill);
    // The size is taken once, so a host that is resized later needs a call to fit.
    layer->setSize(host.bounds().size);
    host.addChild(layerName, layer);
    resume(layer, player);
}

void resume(const std::shared_ptr<kit::VideoView>& layer, const std::shared_ptr<kit::MediaPlayer>& player) {
    if (player) player->play();
    if (layer) layer->play();
}

void fit(const std::shared_ptr<kit::VideoView>& layer, const kit::View& host) {
    if (layer) layer->setSize(host.bounds().size);
}

} // namespace lumo::looping
