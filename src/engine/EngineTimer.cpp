#include "EngineTimer.h"

#include "PortTime.h"

#include "Sequencer.h"

void StartEngineTimer() {
    Pt_Start(1, &SequencerTick, nullptr);
}

void StopEngineTimer() {
    Pt_Stop();
}
