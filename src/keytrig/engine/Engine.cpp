#include "keytrig/engine/Engine.h"

namespace keytrig::engine {

Engine::Engine(midi::MidiPorts& ports, EngineCallbacks* callbacks)
    : ports_(ports), callbacks_(callbacks), timer_(&TimerTick, this, &engineActive) {
    ports_.SetLossListener(this);
    ports_.SetChangeListener(this);
}

Engine::~Engine() {
    if (runtime.midiOutStream != nullptr) {
        runtime.midiOutStream->DriveTicks(nullptr);  // before the members its ticks read go
    }
    ports_.SetChangeListener(nullptr);
    ports_.SetLossListener(nullptr);
    timer_.Stop();
}

void Engine::TimerTick(void* self, int64_t idealNs) {
    Engine& engine = *static_cast<Engine*>(self);
    if (engine.runtime.cycleDriven) {
        engine.PumpInput();
        return;
    }
    engine.Tick(idealNs);
}

void Engine::RequestRepaint() noexcept {
    if (EngineCallbacks* callbacks = callbacks_.load(std::memory_order_acquire)) {
        callbacks->RepaintWanted();
    }
}

void Engine::OnPortsChanged() noexcept {
    if (EngineCallbacks* callbacks = callbacks_.load(std::memory_order_acquire)) {
        callbacks->PortsChanged();
    }
}

void Engine::OnDeviceLost(const char* text) noexcept {
    if (!deviceLoss.Record(text)) {
        return;
    }
    // Nothing more is sent until a new choice. A JACK output's ticks, which would see the
    // loss, stop with its server; the tick on the timer would stop the engine itself.
    engineActive = 0;
    if (EngineCallbacks* callbacks = callbacks_.load(std::memory_order_acquire)) {
        callbacks->DeviceLost(text);
    }
}

void Engine::CopyModel(model::Model& into) {
    std::lock_guard<model::EngineLock> lock(engineLock);
    into = model;
}

}  // namespace keytrig::engine
