#pragma once

#include "Kit/Services/JpegWriter.h"

#include <vector>

namespace kit {

// Writes a small marker file instead of a JPEG, or fails when told to.
class FakeJpegWriter : public JpegWriter {
  public:
    bool writeJPEG(const Bitmap& image, const std::filesystem::path& file, std::string& error) override;

    bool failWrites = false;
    [[nodiscard]] const std::vector<std::filesystem::path>& writtenFiles() const { return written_; }

    static std::shared_ptr<FakeJpegWriter> install();

  private:
    std::vector<std::filesystem::path> written_;
};

} // namespace kit
