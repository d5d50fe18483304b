/*
 * Keeps one replaceable factory for the whole process and creates engine controls through it, or
 * null without one.
 */
#include "EngineBackend.h"

namespace {
EngineControlFactory &Factory() {
    static EngineControlFactory factory;
    return factory;
}
} // namespace

void SetEngineControlFactory(EngineControlFactory factory) {
    Factory() = std::move(factory);
}

std::unique_ptr<EngineBackend> CreateEngineControl() {
    return Factory() ? Factory()() : nullptr;
}
