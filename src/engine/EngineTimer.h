#pragma once

// The 1 ms timer that runs SequencerTick. Every start and stop of the tick's time source
// goes through these two, so the source can be changed in one place.
void StartEngineTimer();
void StopEngineTimer();  // returns only when no tick runs any more
