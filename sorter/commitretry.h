#pragma once
// The box that a failed commit opens over the screen.
#include "host/rwkit/cstring.h"

// Tells that the listing table could not be replaced, and why; true when the operator asks to
// retry (any key), false when they give up (Esc).
bool askCommitRetry(const RWCString& listingPath, const char* reason);
