#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumo {

// Takes back everything the user gave: on the server their faces, creations, documents and
// account; on the device the creations, history and preferences. Installed once at start.
class MyDataDeletion {
  public:
    virtual ~MyDataDeletion() = default;
    // `completion` runs on the main queue with none when everything is gone, else a message that
    // says what failed.
    virtual void deleteMyData(std::function<void(std::optional<std::string> error)> completion) = 0;

    // The process's deletion; none until one is installed.
    [[nodiscard]] static std::shared_ptr<MyDataDeletion> shared();
    static void setShared(std::shared_ptr<MyDataDeletion> deletion);
};

} // namespace lumo
