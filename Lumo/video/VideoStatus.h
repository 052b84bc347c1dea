/*
 * States of a video, which stays unknown until its document is read.
 */
#pragma once

namespace lumo {

enum class VideoStatus { unknown, inQueue, training, finished };

} // namespace lumo
