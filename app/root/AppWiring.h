// The calls the lower layers leave open for the composition root to fill.
#pragma once

// Fills them once per process; calling it again changes nothing.
void WireAppLayers();
