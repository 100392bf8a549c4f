// The steps the dock/undock procedures are made of, each run with the caller's message buffer, and
// the one place through which the sequencer and the eject-and-sleep request speak to the console
// user. The procedures of sequencer.h wrap these with the processing dialog, the
// operation-in-progress event and the failure messages.
#pragma once

#include <windows.h>

// Size of the buffer that carries a group label or a failing device's description into a message.
#define SEQUENCER_MESSAGE_SIZE 1024

// Each returns one of the PREP_ codes of sequencer.h.
int DockSteps(LPSTR message, int size);
int UndockSteps(LPSTR message, int size);
// The steps after the PC has left the dock by itself: no battery check, the device steps' result
// ignored; PREP_OK or PREP_FAILED.
int CleanupSteps(LPSTR message, int size);
int PrepareDock(LPSTR message, int size);
int PrepareUndock(LPSTR message, int size);

// Tells the shortcuts, the eject helper and the display profile keeper that the dock state changed, and
// gives the keeper up to 5000 ms to apply its profile.
void PublishDockState();

