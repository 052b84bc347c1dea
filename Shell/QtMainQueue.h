#pragma once

#include "Kit/Dispatch/MainQueue.h"

#include <QElapsedTimer>
#include <QObject>

namespace shell {

// The kit main queue carried by Qt's event loop on the GUI thread.
class QtMainQueue : public kit::MainQueue {
  public:
    QtMainQueue();
    ~QtMainQueue() override;
    void async(kit::Task task) override;
    void asyncAfter(double seconds, kit::Task task) override;
    [[nodiscard]] double now() const override;
    [[nodiscard]] bool isCurrent() const override;

  private:
    QObject* context_;
    QElapsedTimer clock_;
};

} // namespace shell
