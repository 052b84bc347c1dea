/*
 * Holds image requests until a test answers them, oldest first. The request is dequeued at once,
 * but its completion runs only when the main queue gets to it.
 */
#include "Kit/Testing/FakeImageLoader.h"

#include "Kit/Dispatch/MainQueue.h"

#include <stdexcept>

namespace kit {

void FakeImageLoader::loadImage(const std::string& url, Completion completion) {
    urls_.push_back(url);
    pending_.push_back(std::move(completion));
}

void FakeImageLoader::succeed(Bitmap image) {
    // Answering with nothing pending is a mistake in the test, so it throws instead of passing
    // silently.
    if (pending_.empty()) throw std::logic_error("no image request to answer");
    auto completion = std::move(pending_.front());
    pending_.pop_front();
    // The queued closure must be copyable, so it shares one read-only bitmap rather than copying
    // the pixels.
    auto shared = std::make_shared<const Bitmap>(std::move(image));
    MainQueue::main().async([completion, shared] { completion(shared, ""); });
}

void FakeImageLoader::fail(const std::string& error) {
    if (pending_.empty()) throw std::logic_error("no image request to answer");
    auto completion = std::move(pending_.front());
    pending_.pop_front();
    MainQueue::main().async([completion, error] { completion(nullptr, error); });
}

Bitmap FakeImageLoader::sampleBitmap(int width, int height) {
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    // Three bytes per pixel, all 128, which gives mid grey: 4 by 3 makes 36 bytes. The cast comes
    // first so that the product is computed in std::size_t.
    bitmap.rgb.assign(std::size_t(width) * height * 3, 128);
    return bitmap;
}

std::shared_ptr<FakeImageLoader> FakeImageLoader::install() {
    auto fake = std::make_shared<FakeImageLoader>();
    ImageLoader::setShared(fake);
    return fake;
}

} // namespace kit
