#pragma once

#include "Kit/Services/ImageLoader.h"

#include <deque>
#include <string>
#include <vector>

namespace kit {

// Records every request; the test answers them in order, on the main queue.
class FakeImageLoader : public ImageLoader {
  public:
    void loadImage(const std::string& url, Completion completion) override;

    [[nodiscard]] const std::vector<std::string>& requestedUrls() const { return urls_; }
    [[nodiscard]] std::size_t pendingCount() const { return pending_.size(); }
    // Answers the oldest open request (queued on the main queue, as the real loader does).
    void succeed(Bitmap image);
    void fail(const std::string& error);

    // A small solid picture.
    [[nodiscard]] static Bitmap sampleBitmap(int width = 4, int height = 3);

    // Installs a fresh fake as the shared loader and answers it.
    static std::shared_ptr<FakeImageLoader> install();

  private:
    std::vector<std::string> urls_;
    std::deque<Completion> pending_;
};

} // namespace kit
