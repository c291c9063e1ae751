#pragma once

// Lets pending window messages run without letting a long search repaint once per event:
// the event loop is entered at most once per time slice.
namespace PendingMessages {

void run();
// Length of the slice in milliseconds; 0 runs the event loop at every call.
void setSliceMs(int milliseconds);
int sliceMs();

} // namespace PendingMessages
