// The lifecycle gate pauses and resumes GPU work once per transition, whatever SDL repeats, and never lets
// a callback's failure escape into SDL.

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <SDL.h>

#include "game/ui/frontend/MobileLifecycleGate.h"

namespace {

using SolvaneFrontend::MobileLifecycleGate;

// Collects the render category's log lines while alive.
class RenderLog {
public:
    // Saves SDL's output function, its data and the category's priority before replacing them. SDL
    // keeps this object's address as the callback data, so the object must stay where it is until
    // the destructor runs.
    RenderLog() {
        SDL_LogGetOutputFunction(&previous_, &previousData_);
        previousPriority_ = SDL_LogGetPriority(SDL_LOG_CATEGORY_RENDER);
        // Informational lines must pass SDL's priority filter, or the expected lines would never
        // reach Collect.
        SDL_LogSetPriority(SDL_LOG_CATEGORY_RENDER, SDL_LOG_PRIORITY_INFO);
        SDL_LogSetOutputFunction(&RenderLog::Collect, this);
    }
    ~RenderLog() {
        // Puts SDL's process-wide logging state back, so that SDL holds no pointer to a destroyed
        // object.
        SDL_LogSetOutputFunction(previous_, previousData_);
        SDL_LogSetPriority(SDL_LOG_CATEGORY_RENDER, previousPriority_);
    }
    std::vector<std::string> lines;

private:
    static void Collect(void* self, int category, SDL_LogPriority, const char* message) {
        // Lines of other categories are dropped, not passed on to the previous function, so the
        // line counts below cover rendering alone.
        if (category == SDL_LOG_CATEGORY_RENDER) {
            static_cast<RenderLog*>(self)->lines.emplace_back(message);
        }
    }
    SDL_LogOutputFunction previous_ = nullptr;
    void* previousData_ = nullptr;
    SDL_LogPriority previousPriority_ = SDL_LOG_PRIORITY_CRITICAL;
};

// Calls the watch function directly, with the gate as its user data, so no event queue or SDL
// initialisation is needed.
int Deliver(MobileLifecycleGate& gate, Uint32 type) {
    SDL_Event event{};
    event.type = type;
    return MobileLifecycleGate::Watch(&gate, &event);
}

TEST(MobileLifecycleGate, PausesAndResumesOncePerTransition) {
    // Each row gives the events and the totals after them. Background, foreground, background
    // makes 2 pauses and 1 resume and ends inactive. The last row holds events that the gate
    // ignores.
    const struct {
        std::vector<Uint32> events;
        int pauses;
        int resumes;
        bool gpuActive;
    } cases[] = {
        {{SDL_APP_WILLENTERBACKGROUND, SDL_APP_WILLENTERBACKGROUND}, 1, 0, false},
        {{SDL_APP_DIDENTERFOREGROUND}, 0, 0, true},  // already active
        {{SDL_APP_WILLENTERBACKGROUND, SDL_APP_DIDENTERFOREGROUND, SDL_APP_DIDENTERFOREGROUND}, 1, 1, true},
        {{SDL_APP_WILLENTERBACKGROUND, SDL_APP_DIDENTERFOREGROUND, SDL_APP_WILLENTERBACKGROUND}, 2, 1, false},
        {{SDL_APP_DIDENTERBACKGROUND, SDL_APP_WILLENTERFOREGROUND, SDL_QUIT}, 0, 0, true},
    };
    for (const auto& test : cases) {
        MobileLifecycleGate gate;
        int pauses = 0;
        int resumes = 0;
        gate.pause = [&] { ++pauses; };
        gate.resume = [&] { ++resumes; };
        RenderLog log;
        for (Uint32 type : test.events) {
            // The answer is 1 for repeated and ignored events too.
            EXPECT_EQ(Deliver(gate, type), 1);
        }
        EXPECT_EQ(pauses, test.pauses) << test.events.size();
        EXPECT_EQ(resumes, test.resumes) << test.events.size();
        EXPECT_EQ(gate.gpuActive.load(), test.gpuActive) << test.events.size();
        // One line per transition made and none for a repeat: the third row delivers three events
        // but logs 1 + 1 = 2 lines.
        EXPECT_EQ(log.lines.size(), static_cast<std::size_t>(test.pauses + test.resumes));
    }
}

TEST(MobileLifecycleGate, ACallbackFailureIsLoggedAndNeverReachesSdl) {
    MobileLifecycleGate gate;  // no resume callback
    gate.pause = [] { throw std::runtime_error("device lost"); };
    RenderLog log;
    EXPECT_EQ(Deliver(gate, SDL_APP_WILLENTERBACKGROUND), 1);
    EXPECT_FALSE(gate.gpuActive.load()) << "the GPU is taken as paused even when pausing failed";
    EXPECT_EQ(Deliver(gate, SDL_APP_DIDENTERFOREGROUND), 1);
    EXPECT_FALSE(gate.gpuActive.load()) << "a failed resume leaves the GPU paused, to be resumed again";
    // Stops the test here if a line is missing, since the next checks index into the list.
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "Display lifecycle: device lost");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the message does not come from this test, unlike "device lost".
    EXPECT_EQ(log.lines[1].rfind("Display lifecycle: ", 0), 0u) << log.lines[1];
}

}  // namespace
