/*
 * Gives a new label its starting caption and keeps two untyped pointers.
 */
#include "InputLabel.h"

InputLabel::InputLabel(Control* parent, const void* first, const void* second)
    : Control(parent), caption_({1, 2, 13, 40}, "DUDE"), first_(first), second_(second) {}
