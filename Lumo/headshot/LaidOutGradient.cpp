/*
 * Queues one main-queue task that adds the gradient and holds the view weakly, so a view gone by
 * then is skipped.
 */
#include "Lumo/headshot/LaidOutGradient.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Lumo/Extensions+UIView.h"

namespace lumo {

void addStandardGradientWhenLaidOut(const std::shared_ptr<kit::View>& view) {
    std::weak_ptr<kit::View> weak = view;
    kit::MainQueue::main().async([weak] {
        auto target = weak.lock();
        if (target && target->gradientLayers().empty()) addStandardGradient(*target);
    });
}

} // namespace lumo
