#pragma once
// The step of the move and nudge buttons from the modifier keys held:
// Shift and Ctrl 50, Shift 10, Ctrl 5, none 1.
int GetSpinStep(bool shift, bool ctrl);
// The same with the keys held now.
int GetSpinStep();
