#pragma once
// Holds the only worker of a preparation queue until released, so that what is queued behind it stays
// queued: the state a test of the draw path reaches otherwise only by timing.
#include <future>
#include <memory>

#include "frelk/backends/vulkan/PicaPreparationQueue.h"

namespace wexor::test::vulkan {

class HeldWorker {
public:
    explicit HeldWorker(Frelk::RendererDuomar::PicaPreparationQueue& queue) : queue_(queue) {
        std::promise<void> holding;
        std::shared_future<void> released = release_.get_future().share();
        task_ = queue.Submit([&holding, released] {
            holding.set_value();
            released.wait();
        });
        holding.get_future().wait();
    }
    ~HeldWorker() { Release(); }
    HeldWorker(const HeldWorker&) = delete;
    HeldWorker& operator=(const HeldWorker&) = delete;

    void Release() {
        if (task_ != nullptr) {
            release_.set_value();
            queue_.Complete(*task_);
            task_ = nullptr;
        }
    }

private:
    Frelk::RendererDuomar::PicaPreparationQueue& queue_;
    std::promise<void> release_;
    std::shared_ptr<Frelk::RendererDuomar::PicaPreparationTask> task_;
};

}  // namespace wexor::test::vulkan
