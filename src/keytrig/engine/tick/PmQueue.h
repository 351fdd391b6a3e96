#pragma once

// PortMidi's single-reader single-writer queues. libportmidi exports them, but the
// distribution ships no header for them, so the prototypes are declared here.
#include <portmidi.h>

extern "C" {
typedef void PmQueue;
PmQueue* Pm_QueueCreate(long num_msgs, int32_t bytes_per_msg);
PmError Pm_QueueDestroy(PmQueue* queue);
PmError Pm_Dequeue(PmQueue* queue, void* msg);
PmError Pm_Enqueue(PmQueue* queue, void* msg);
int Pm_QueueFull(PmQueue* queue);
int Pm_QueueEmpty(PmQueue* queue);
void* Pm_QueuePeek(PmQueue* queue);
}
