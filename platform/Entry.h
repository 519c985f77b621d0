#pragma once

// The program's life after the platform's entry point has been entered.
// Returns the process exit status.
int vellicorMain();
