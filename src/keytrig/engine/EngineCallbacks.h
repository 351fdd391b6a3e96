#pragma once

namespace keytrig::engine {

// How an engine tells its owner (the window, keytrig-cli play) what happened. Each call
// must return at once; none may call back into the engine.
class EngineCallbacks {
  public:
    virtual ~EngineCallbacks() = default;
    // From the tick, after each MIDI input message it read: a repaint is wanted. Must not
    // lock, allocate or call a toolkit.
    virtual void RepaintWanted() noexcept {}
    // From any thread, also a library's own: an open device went away. JACK's shutdown
    // callback calls it, which may run as a signal handler does: store to lock-free atomics
    // and raise a RepaintSignal, nothing more; read Engine::DeviceLostText on your own
    // thread.
    virtual void DeviceLost(const char* text) noexcept { (void)text; }
    // On the user-interface thread: the device list was read anew (start-up, rescan).
    virtual void DevicesChanged() {}
    // From any thread, also a library's own: ports that come and go by themselves (JACK's)
    // did; the owner then calls Engine::RefreshDevices on its user-interface thread. Must
    // not block.
    virtual void PortsChanged() noexcept {}
};

}  // namespace keytrig::engine
