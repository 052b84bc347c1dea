#pragma once

#include <map>
#include <string>

namespace lumo {

// The social app-events service lives outside the system; this client only logs what it is given.
class AppEvents {
  public:
    static AppEvents& shared();
    void applicationDidFinishLaunching(const std::map<std::string, std::string>& launchOptions);
    [[nodiscard]] int launchCount() const { return launches_; }

  private:
    int launches_ = 0;
};

} // namespace lumo
