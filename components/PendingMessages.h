#pragma once

// Lets pending window messages run without letting a long search repaint once per event:
// the event loop is entered at most once per time slice.
namespace PendingMessages {

void run();
// How often run has let the event loop run so far: whatever a window or a timer did can only
// have happened in one of those runs.
unsigned long long runs();
// Length of the slice in milliseconds; 0 runs the event loop at every call.
void setSliceMs(int milliseconds);
int sliceMs();

} // namespace PendingMessages
