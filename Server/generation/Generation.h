#pragma once

#include "Server/generation/Renderer.h"
#include "Server/generation/Upscaler.h"

#include <filesystem>
#include <memory>

namespace server {
class Server;
}

namespace server::generation {

struct GenerationOptions {
    // How long "training" a face model takes before its first pack is rendered.
    double trainingSeconds = 60;
    // How long a further pack of an existing model takes before it is rendered.
    double packSeconds = 15;
    int videoSide = 512;
    int videoFramesPerSecond = 15;
    // Where videos are written before they are stored; the system's temporary folder when empty.
    std::filesystem::path scratchFolder;
    // The picture maker; the offline PhotoRenderer when null.
    std::shared_ptr<Renderer> renderer;
    // How "upscale" enlarges when the renderer does not (the offline renderers never do).
    Upscaler::Method upscaler = Upscaler::Method::lanczos;

    // Defaults, with LUMO_TRAINING_SECONDS and LUMO_PACK_SECONDS from the environment when set.
    [[nodiscard]] static GenerationOptions fromEnvironment();
};

// Registers "sendTrain", "sendTrainPack", "getResult", "imageGenerator", "upscale" and
// "videoGenerator" with their background jobs, and has server.start() write the sample catalogue
// (once per store, whole) before the server answers. Call before server.start().
void install(Server& server);
void install(Server& server, GenerationOptions options);

} // namespace server::generation
